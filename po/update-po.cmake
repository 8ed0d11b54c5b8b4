# Refreshes kelvo-admin's message catalogue from its sources:
#   cmake -P po/update-po.cmake            (from the top of the source tree)
#   cmake --build build --target update-po
# xgettext collects every text marked tr(), trn() or N_() under tools/admin into
# po/kelvo-admin.pot; msgmerge brings each po/LANG.po up to date with it (new texts come in
# untranslated, changed ones fuzzy: translate them and remove the fuzzy mark).
# With -DPOT=FILE only the template is written, to FILE (the catalogue test uses this).
if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
find_program(XGETTEXT xgettext)
find_program(MSGMERGE msgmerge)
if(NOT XGETTEXT OR NOT MSGMERGE)
  message(FATAL_ERROR "xgettext and msgmerge are needed (Debian package gettext; ./bootstrap.sh installs it)")
endif()
file(GLOB sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/tools/admin/*.cpp" "${SOURCE_DIR}/tools/admin/*.h")
list(SORT sources)
set(pot "${SOURCE_DIR}/po/kelvo-admin.pot")
set(only_pot OFF)
if(POT)
  set(pot "${POT}")
  set(only_pot ON)
endif()
execute_process(COMMAND "${XGETTEXT}" --language=C++ --from-code=UTF-8 --keyword=tr --keyword=trn:1,2 --keyword=N_
                        --add-comments=TRANSLATORS: --package-name=kelvo-admin
                        --sort-by-file --add-location=file --no-wrap -o "${pot}" ${sources}
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "xgettext failed:\n${err}")
endif()
if(only_pot)
  return()
endif()
file(GLOB catalogues "${SOURCE_DIR}/po/*.po")
foreach(po IN LISTS catalogues)
  execute_process(COMMAND "${MSGMERGE}" --quiet --update --backup=none --no-wrap --sort-by-file --add-location=file "${po}" "${pot}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msgmerge ${po} failed")
  endif()
endforeach()
