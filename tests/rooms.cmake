# The include-order check (scripts/check-rooms) on a tree of two rooms: it
# passes the downward include and fails the upward one, naming it.
# cmake -DPYTHON=... -DCHECK=... -DDIR=... -P rooms.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/base ${DIR}/writer)
file(WRITE ${DIR}/base/b123.h "// base\n")
file(WRITE ${DIR}/writer/w123.h "// writer\n#include \"base/b123.h\"\n")
execute_process(COMMAND ${PYTHON} ${CHECK} ${DIR} RESULT_VARIABLE down OUTPUT_VARIABLE down_out)
file(WRITE ${DIR}/base/b123.cpp "#include \"f123.h\"\n#include \"base/b123.h\"\n#include \"writer/w123.h\"\n")
execute_process(COMMAND ${PYTHON} ${CHECK} ${DIR} RESULT_VARIABLE up OUTPUT_VARIABLE up_out)
file(REMOVE_RECURSE ${DIR})
if(NOT down EQUAL 0)
  message(FATAL_ERROR "a downward include was refused: ${down_out}")
endif()
if(NOT up EQUAL 1 OR NOT up_out MATCHES "base/b123.cpp:3: .*writer/w123.h")
  message(FATAL_ERROR "the upward include was not named (status ${up}): ${up_out}")
endif()
