# SPDX-License-Identifier: MIT
# README.md quotes the part of examples/basic_usage.c between its
# "[usage]" and "[usage end]" comments (one indentation level less), in the
# code block after "<!-- quoted from examples/basic_usage.c -->".
# Arguments: -DEXAMPLE=<basic_usage.c> -DREADME=<README.md>
file(READ ${EXAMPLE} example)
string(FIND "${example}" "/* [usage] */\n" a)
string(FIND "${example}" "  /* [usage end] */" b)
if(a EQUAL -1 OR b EQUAL -1)
  message(FATAL_ERROR "${EXAMPLE} lacks the [usage] markers")
endif()
math(EXPR a "${a} + 14")
math(EXPR len "${b} - ${a}")
string(SUBSTRING "${example}" ${a} ${len} quoted)
string(REPLACE "\n  " "\n" quoted "\n${quoted}")
string(SUBSTRING "${quoted}" 1 -1 quoted)

file(READ ${README} readme)
set(marker "<!-- quoted from examples/basic_usage.c -->\n```c\n")
string(FIND "${readme}" "${marker}" c)
if(c EQUAL -1)
  message(FATAL_ERROR "README.md lacks the quote marker")
endif()
string(LENGTH "${marker}" mlen)
math(EXPR c "${c} + ${mlen}")
string(SUBSTRING "${readme}" ${c} -1 rest)
string(FIND "${rest}" "```" d)
string(SUBSTRING "${rest}" 0 ${d} in_readme)
if(NOT in_readme STREQUAL quoted)
  message(FATAL_ERROR "README.md's usage code differs from examples/basic_usage.c:\n"
    "--- README.md\n${in_readme}--- examples/basic_usage.c\n${quoted}")
endif()
