# Runs the trackercomp program TOOL in a fresh folder WORK. ARGS holds the
# arguments joined by "|"; a "THEN" argument separates several runs, each
# of which must succeed except the last. The last run must exit with
# EXPECT_CODE, its output (standard output and error together) must match
# the regular expression EXPECT_PATTERN, and the files EXPECT_FILES ("|"
# separated, relative to WORK) must exist afterwards.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Runs are separated by "|THEN|"; a run without arguments is allowed.
string(REPLACE "|THEN|" "\n" runs "${ARGS}")
string(REPLACE "\n" ";" runs "${runs}")
list(LENGTH runs count)
if(count EQUAL 0)
  set(count 1)
  set(runs "")
endif()
foreach(index RANGE 1 ${count})
  math(EXPR at "${index} - 1")
  set(command_arguments)
  if(count GREATER 1 OR NOT "${ARGS}" STREQUAL "")
    list(GET runs ${at} one)
    string(REPLACE "|" ";" command_arguments "${one}")
  endif()
  execute_process(COMMAND "${TOOL}" ${command_arguments} WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(index LESS count AND NOT result EQUAL 0)
    message(FATAL_ERROR "trackercomp ${command_arguments} failed (${result}):\n${out}${err}")
  endif()
endforeach()

if(NOT result EQUAL EXPECT_CODE)
  message(FATAL_ERROR "exit code ${result}, expected ${EXPECT_CODE}:\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT_PATTERN}")
  message(FATAL_ERROR "the output does not show '${EXPECT_PATTERN}':\n${out}${err}")
endif()
string(REPLACE "|" ";" files "${EXPECT_FILES}")
foreach(file IN LISTS files)
  if(NOT EXISTS "${WORK}/${file}")
    message(FATAL_ERROR "${file} was not written:\n${out}${err}")
  endif()
endforeach()
