# The sample driver against the tool: the same simulated session replayed by
# both must give the same compensated distances and byte-identical data
# files, and the driver's corrected angles must be the tool's.
#
#   cmake -DTOOL=<trackercomp> -DDRIVER=<sample_driver> -DEXAMPLES=<dir>
#         -DWORK=<scratch dir> -P compare_with_tool.cmake
foreach(var TOOL DRIVER EXAMPLES WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "failed (${code}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# Two hours at two samples a second: warm-up, stable stage and trend fits.
run("${TOOL}" simulate -o "${WORK}/session.tsv" --hours 2 --rate 2 --no-fly --seed 3)
set(files --prm "${EXAMPLES}/example.prm" --bspline "${EXAMPLES}/example_bspline.dat"
          --landform "${EXAMPLES}/landform.dat")
run("${TOOL}" adm replay ${files} --samples "${WORK}/session.tsv" -o "${WORK}/tool")
# Without --level-params: the driver reads the layout from the file.
run("${DRIVER}" ${files} --no-fly-table --work-dir "${WORK}/driver"
    --samples "${WORK}/session.tsv" --out "${WORK}/driver.tsv" --data-dir "${WORK}/driver data")

# time_ms and compensated_mm of the tool's table, as the driver writes them.
file(READ "${WORK}/tool/compensated.tsv" table)
string(FIND "${table}" "\n" headerEnd)
math(EXPR headerEnd "${headerEnd} + 1")
string(SUBSTRING "${table}" ${headerEnd} -1 table)
string(REGEX REPLACE "([^\t\n]*)\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t([^\t\n]*)[^\n]*"
       "\\1\t\\2" table "${table}")
file(READ "${WORK}/driver.tsv" driver)
if(NOT table STREQUAL driver)
  file(WRITE "${WORK}/tool_distances.tsv" "${table}")
  message(FATAL_ERROR "compensated distances differ: ${WORK}/tool_distances.tsv ${WORK}/driver.tsv")
endif()
string(REGEX MATCHALL "\n" rows "${driver}")
list(LENGTH rows count)

file(GLOB data RELATIVE "${WORK}/tool" "${WORK}/tool/*.dat")
list(LENGTH data dataCount)
if(dataCount LESS 2)
  message(FATAL_ERROR "the tool wrote only ${data}")
endif()
foreach(name IN LISTS data)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/tool/${name}"
                          "${WORK}/driver data/${name}" RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "data file ${name} differs (or is missing) in '${WORK}/driver data'")
  endif()
endforeach()

# Angles: the driver prints "az el distance face -> az el distance".
run("${DRIVER}" "${EXAMPLES}" --no-fly-table --work-dir "${WORK}/driver")
string(REGEX MATCHALL "[^\n]* -> [^\n]*\\(back to raw" lines "${output}")
list(LENGTH lines angleCount)
if(angleCount EQUAL 0)
  message(FATAL_ERROR "no angles in the driver's output:\n${output}")
endif()
foreach(line IN LISTS lines)
  string(REGEX MATCH "([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([01]) -> ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)"
         parts "${line}")
  set(face)
  if(CMAKE_MATCH_4 STREQUAL "1")
    set(face --face)
  endif()
  set(expected "\"corrected\": [${CMAKE_MATCH_5}, ${CMAKE_MATCH_6}], \"distance\": ${CMAKE_MATCH_7},")
  run("${TOOL}" angles --prm "${EXAMPLES}/example.prm" --az ${CMAKE_MATCH_1} --el ${CMAKE_MATCH_2}
      -d ${CMAKE_MATCH_3} ${face} --json)
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "angles differ for '${line}':\n  driver ${expected}\n  tool   ${output}")
  endif()
endforeach()
message(STATUS "driver and tool agree: ${count} distances, ${dataCount} data files, ${angleCount} angle sets")
