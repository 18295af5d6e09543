# cmake -DSCRATCH=dir -P CheckCompileLinesCases.cmake
# CheckCompileLines.cmake against small compile databases: what it must find, and what it must
# leave alone. Each command is written as compile_commands.json holds it (JSON-escaped).
set(failures 0)
function(expect outcome checkout command)
  file(WRITE "${SCRATCH}/compile_commands.json"
       "[{\"directory\": \"/\", \"file\": \"a.cpp\", \"command\": \"${command}\"}]")
  execute_process(COMMAND ${CMAKE_COMMAND} -DCOMMANDS=${SCRATCH}/compile_commands.json -DCHECKOUT=${checkout}
                          -P ${CMAKE_CURRENT_LIST_DIR}/CheckCompileLines.cmake
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if((outcome STREQUAL "found" AND status EQUAL 0) OR (outcome STREQUAL "clean" AND NOT status EQUAL 0))
    message(SEND_ERROR "expected ${outcome} with checkout ${checkout}: ${command}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

expect(found /ck [=[c++ -DBIN=\\\"/ck/build/bin\\\" -c /ck/a.cpp]=])
expect(found /ck [=[c++ -D BIN=\\\"/ck/build/bin\\\" -c /ck/a.cpp]=])
expect(found /ck [=[c++ '-DLIST=\\\"a /ck/x\\\"' -c /ck/a.cpp]=])
expect(found /ck [=[c++ -DROOT=/ck -c /ck/a.cpp]=])
expect(found "/c k" [=[c++ \"-DBIN=\\\"/c k/build/bin\\\"\" -c \"/c k/a.cpp\"]=])
expect(clean /ck [=[c++ -I/ck/include -DN=1 -c /ck/a.cpp]=])
expect(clean /nuvikxr [=[c++ -DURL=\\\"https://nuvikxr.example/docs\\\" -c /nuvikxr/a.cpp]=])
expect(clean /ck [=[c++ -DBIN=\\\"/ck2/bin\\\" -c /ck/a.cpp]=])
expect(clean /ck [=[c++ -DBIN=::testsupport::in_build_tree(\\\"bin\\\") -c /ck/a.cpp]=])
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} cases went wrong")
endif()
