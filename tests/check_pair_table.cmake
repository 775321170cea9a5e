# SPDX-License-Identifier: MIT
# docs/pairs.md holds, between its pair-table markers, exactly what list_pairs
# prints (the caller puts the external coefficient library on the loader path).
# Arguments: -DLIST_PAIRS=<list_pairs> -DPAGE=<docs/pairs.md>
execute_process(COMMAND ${LIST_PAIRS} OUTPUT_VARIABLE printed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${LIST_PAIRS} failed: ${rc}")
endif()
string(STRIP "${printed}" printed)

file(READ ${PAGE} page)
set(begin "<!-- pair table: written by scripts/gen-pair-table.sh -->")
set(end "<!-- end of pair table -->")
string(FIND "${page}" "${begin}" a)
string(FIND "${page}" "${end}" b)
if(a EQUAL -1 OR b EQUAL -1)
  message(FATAL_ERROR "${PAGE} lacks the pair-table markers")
endif()
string(LENGTH "${begin}" blen)
math(EXPR a "${a} + ${blen}")
math(EXPR len "${b} - ${a}")
string(SUBSTRING "${page}" ${a} ${len} listed)
string(STRIP "${listed}" listed)
if(NOT listed STREQUAL printed)
  message(FATAL_ERROR "${PAGE}'s pair table differs from what list_pairs prints "
    "(scripts/gen-pair-table.sh rewrites it):\n--- ${PAGE}\n${listed}\n--- list_pairs\n${printed}")
endif()
