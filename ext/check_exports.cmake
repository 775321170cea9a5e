# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)
# Compares the defined dynamic symbols of LIBRARY with the names that the
# version script MAP lists as global: the library must export those and
# nothing else.
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT exported)

file(STRINGS "${MAP}" map_lines REGEX "^ +g_res_[a-z0-9_]+;")
set(expected "")
foreach(line IN LISTS map_lines)
  string(REGEX REPLACE "^ +([a-z0-9_]+);.*" "\\1" name "${line}")
  list(APPEND expected "${name}")
endforeach()
list(SORT expected)

if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} exports\n  ${exported}\nexpected\n  ${expected}")
endif()
list(LENGTH exported n)
message(STATUS "${LIBRARY}: exactly the ${n} expected arrays")
