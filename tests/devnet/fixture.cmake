# Setup and cleanup of the devnet test fixture, run by ctest as
#   cmake -DNODE=<node> -DSCRIPT=<devnet.mjs> -DDIR=<state dir> -DPORT=<rpc port> -DACTION=start|stop -P fixture.cmake
# start first stops a devnet left running from DIR (an interrupted run), then starts a fresh one and
# waits until it is ready; stop ends it and leaves no process behind.
foreach(var NODE SCRIPT DIR ACTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "fixture.cmake: ${var} is not set")
  endif()
endforeach()

function(devnet)
  execute_process(COMMAND ${NODE} ${SCRIPT} ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "devnet ${ARGV0} failed (${rc})")
  endif()
endfunction()

if(ACTION STREQUAL "start")
  if(NOT DEFINED PORT)
    message(FATAL_ERROR "fixture.cmake: PORT is not set")
  endif()
  devnet(stop --dir ${DIR})
  file(REMOVE ${DIR}/devnet.json)
  devnet(start --port ${PORT} --dir ${DIR})
elseif(ACTION STREQUAL "stop")
  devnet(stop --dir ${DIR})
else()
  message(FATAL_ERROR "fixture.cmake: unknown ACTION '${ACTION}'")
endif()
