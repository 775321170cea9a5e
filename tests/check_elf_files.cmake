# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, then reads the dynamic section of
# every ELF file in the build tree and in the prefix.
#
# Run paths: no RPATH or RUNPATH entry may be empty or relative; the loader
# reads both as directories relative to the current directory, so a library
# planted there would be loaded. Absolute directories and $ORIGIN are fine.
#
# With -DHARDENED=ON the installed libmulo_RES.so must also be linked with
# full RELRO (a GNU_RELRO segment and immediate binding) and built with the
# stack protector and _FORTIFY_SOURCE (it calls __stack_chk_fail and at least
# one checked __*_chk function).
#
# Arguments: -DREADELF -DBUILD_DIR -DWORK_DIR -DLIBDIR [-DHARDENED=ON]
function(readelf out)
  execute_process(COMMAND ${READELF} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text
    ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} ${ARGN} failed: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed:\n${out}\n${err}")
endif()

# Files other tests write while this one runs are left out.
file(GLOB_RECURSE build_files LIST_DIRECTORIES false ${BUILD_DIR}/*)
list(FILTER build_files EXCLUDE REGEX "/consumer_work/|/Testing/|/elf_work")
file(GLOB_RECURSE installed_files LIST_DIRECTORIES false ${prefix}/*)

set(problems "")
set(checked 0)
foreach(f ${build_files} ${installed_files})
  # Other tests may remove a file of theirs between the listing and here.
  if(IS_SYMLINK ${f} OR NOT EXISTS ${f})
    continue()
  endif()
  file(READ ${f} magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  readelf(dyn -d ${f})
  string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*\\[[^\n]*\\]" entries "${dyn}")
  foreach(entry ${entries})
    string(REGEX REPLACE "^.*\\[(.*)\\]$" "\\1" value "${entry}")
    string(REPLACE ":" ";" dirs "${value}")
    if(value STREQUAL "")
      set(dirs ";")
    endif()
    foreach(dir IN LISTS dirs)
      if(NOT (dir MATCHES "^/" OR dir MATCHES "^\\$(ORIGIN|{ORIGIN})(/|$)"))
        string(APPEND problems "${f}: run path [${value}] has the entry '${dir}'\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no ELF file found under ${BUILD_DIR}")
endif()
if(problems)
  message(SEND_ERROR "empty or relative run path entries:\n${problems}")
else()
  message(STATUS "${checked} ELF files: every run path entry is absolute or $ORIGIN")
endif()

if(HARDENED)
  file(GLOB lib ${prefix}/${LIBDIR}/libmulo_RES.so.*.*.*)
  if(NOT lib)
    message(FATAL_ERROR "libmulo_RES.so was not installed under ${prefix}/${LIBDIR}")
  endif()
  readelf(dyn -d ${lib})
  readelf(segments -l -W ${lib})
  readelf(symbols --dyn-syms -W ${lib})
  set(missing "")
  if(NOT segments MATCHES "GNU_RELRO")
    string(APPEND missing " RELRO")
  endif()
  if(NOT dyn MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT dyn MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
    string(APPEND missing " BIND_NOW")
  endif()
  if(NOT symbols MATCHES "__stack_chk_fail")
    string(APPEND missing " stack-protector")
  endif()
  if(NOT symbols MATCHES "__[a-z]+printf_chk|__mem[a-z]+_chk|__str[a-z]+_chk")
    string(APPEND missing " _FORTIFY_SOURCE")
  endif()
  if(missing)
    message(FATAL_ERROR "${lib} lacks:${missing}")
  endif()
  message(STATUS "${lib}: RELRO, BIND_NOW, stack protector, _FORTIFY_SOURCE")
endif()
