# Installs the build into PREFIX as an administrator would (cmake --install BUILD --prefix
# PREFIX) and runs each of PROGRAMS by name with only PREFIX/bin and the system's folders on
# the PATH, each showing the project's VERSION; then makes a demo site with the installed
# kelvo-admin and checks it.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()
# kelvo-admin's Thai catalogue where gettext looks for it under the prefix.
if(NOT EXISTS "${PREFIX}/share/locale/th/LC_MESSAGES/kelvo-admin.mo")
  message(FATAL_ERROR "the Thai catalogue of kelvo-admin is not installed (${PREFIX}/share/locale/th/LC_MESSAGES)")
endif()
set(path "PATH=${PREFIX}/bin:/usr/local/bin:/usr/bin:/bin")
foreach(program IN LISTS PROGRAMS)
  if(NOT EXISTS "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "${program} is not in ${PREFIX}/bin")
  endif()
  set(ask --help)
  if(program STREQUAL "kelvo")
    set(ask --version)
  endif()
  execute_process(COMMAND env "${path}" QT_QPA_PLATFORM=offscreen ${program} ${ask}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR out STREQUAL "")
    message(FATAL_ERROR "${program} ${ask} from the PATH: exit ${rc}\n${out}${err}")
  endif()
  # Every program shows the one version of the project.
  execute_process(COMMAND env "${path}" QT_QPA_PLATFORM=offscreen ${program} --version
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}\n")
    message(FATAL_ERROR "${program} --version from the PATH: exit ${rc}, '${out}', expected '${program} ${VERSION}'\n${err}")
  endif()
endforeach()
set(site "${PREFIX}/site")
execute_process(COMMAND env "${path}" kelvo-admin demo "${site}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kelvo-admin demo from the PATH: exit ${rc}\n${err}")
endif()
# In English whatever the locale of the one running the tests: kelvo-admin follows the locale.
execute_process(COMMAND env "${path}" LC_ALL=C.UTF-8 LANGUAGE= kelvo-admin check "${site}" RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT out MATCHES "site is sound")
  message(FATAL_ERROR "kelvo-admin check of the installed demo: exit ${rc}\n${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
