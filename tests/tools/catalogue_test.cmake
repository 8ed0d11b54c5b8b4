# kelvo-admin's Thai catalogue against its sources: the texts marked tr(), trn() and N_()
# are collected afresh (po/update-po.cmake), and each must have a Thai translation in
# po/th.po that is neither empty nor fuzzy, and be in the template po/kelvo-admin.pot.
# A new or changed English message without its Thai fails here: run
# `cmake --build build --target update-po` and translate what po/th.po then lacks.
find_program(MSGMERGE msgmerge)
find_program(MSGFMT msgfmt)
find_program(MSGCMP msgcmp)
find_program(MSGATTRIB msgattrib)
if(NOT MSGMERGE OR NOT MSGFMT OR NOT MSGCMP OR NOT MSGATTRIB)
  message(FATAL_ERROR "GNU gettext's tools are missing (Debian package gettext; ./bootstrap.sh installs it)")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(pot "${WORK_DIR}/kelvo-admin.pot")
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE_DIR} -DPOT=${pot} -P "${SOURCE_DIR}/po/update-po.cmake"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "collecting the texts failed:\n${err}")
endif()

# The template in the repository has every text of the sources.
execute_process(COMMAND "${MSGCMP}" --use-untranslated "${SOURCE_DIR}/po/kelvo-admin.pot" "${pot}"
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "po/kelvo-admin.pot lacks texts of the sources (cmake --build build --target update-po):\n${err}${out}")
endif()

# Every text of the sources has its Thai.
set(merged "${WORK_DIR}/th.po")
execute_process(COMMAND "${MSGMERGE}" --quiet -o "${merged}" "${SOURCE_DIR}/po/th.po" "${pot}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msgmerge po/th.po failed:\n${err}")
endif()
execute_process(COMMAND "${MSGFMT}" --check --statistics -o /dev/null "${merged}"
                RESULT_VARIABLE rc ERROR_VARIABLE stats OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR stats MATCHES "fuzzy|untranslated" OR NOT stats MATCHES "translated message")
  execute_process(COMMAND "${MSGATTRIB}" --no-obsolete --untranslated "${merged}" OUTPUT_VARIABLE untranslated)
  execute_process(COMMAND "${MSGATTRIB}" --no-obsolete --only-fuzzy "${merged}" OUTPUT_VARIABLE fuzzy)
  message(FATAL_ERROR "po/th.po is not complete: ${stats}\nWithout Thai:\n${untranslated}\nFuzzy:\n${fuzzy}")
endif()
message(STATUS "po/th.po: ${stats}")
