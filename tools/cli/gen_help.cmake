# SPDX-License-Identifier: MIT
# Writes, from the one help text zir-resample.txt, the C++ string that
# --help prints and the manual page zir-resample.1.
# Arguments: -DTEXT=<zir-resample.txt> -DHEADER=<out .inc> -DMAN=<out .1> -DVERSION=<x.y.z>
file(READ ${TEXT} help)

# The string: a raw literal (the text holds no ")zirhelp" sequence).
file(WRITE ${HEADER}.tmp "// Generated from zir-resample.txt by gen_help.cmake.\nR\"zirhelp(${help})zirhelp\"\n")
configure_file(${HEADER}.tmp ${HEADER} COPYONLY)
file(REMOVE ${HEADER}.tmp)

# The manual page: each unindented line is a section heading, the indented
# lines below it are kept as they are (four columns less) in no-fill mode.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(man ".\\\" Generated from zir-resample.txt by gen_help.cmake.\n")
string(APPEND man ".TH ZIR-RESAMPLE 1 \"\" \"libmulo_RES ${VERSION}\" \"User Commands\"\n")
set(in_section OFF)
foreach(line IN LISTS lines)
  if(line MATCHES "^[A-Z]")
    if(in_section)
      string(APPEND man ".fi\n")
    endif()
    string(APPEND man ".SH ${line}\n.nf\n")
    set(in_section ON)
  elseif(line STREQUAL "")
    string(APPEND man "\n")
  else()
    if(line MATCHES "^    ")
      string(SUBSTRING "${line}" 4 -1 line)
    endif()
    # A leading '.' or '\'' would start a request; '-' is a hyphen otherwise.
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" line "${line}")
    string(REPLACE "-" "\\-" line "${line}")
    string(APPEND man "${line}\n")
  endif()
endforeach()
if(in_section)
  string(APPEND man ".fi\n")
endif()
string(REGEX REPLACE "\n\n+\\.fi\n" "\n.fi\n" man "${man}")
string(REGEX REPLACE "\n\n+\\.SH" "\n.SH" man "${man}")
file(WRITE ${MAN}.tmp "${man}")
configure_file(${MAN}.tmp ${MAN} COPYONLY)
file(REMOVE ${MAN}.tmp)
