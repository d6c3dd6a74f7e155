# `PROGRAM --version` exits 0 and prints "NAME VERSION (COMMIT)" and nothing else.
#   cmake -DPROGRAM=... -DNAME=... -DVERSION=... -DCOMMIT=... [-DEMULATOR=...] -P version_check.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} --version exited with ${rc}: ${err}")
endif()
if(NOT out STREQUAL "${NAME} ${VERSION} (${COMMIT})\n")
  message(FATAL_ERROR "${NAME} --version printed \"${out}\", not \"${NAME} ${VERSION} (${COMMIT})\"")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "${NAME} --version wrote to standard error: ${err}")
endif()
