# SPDX-License-Identifier: MIT
# Compiler warnings for the project's own targets.
function(mulo_res_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
    # GCC notes on ARM that the passing of some types changed in GCC 7; the
    # library's C interface passes none of them, and the notes flood stderr.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|aarch64)")
      target_compile_options(${target} PRIVATE -Wno-psabi)
    endif()
    if(MULO_RES_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# Shared objects are linked with --no-undefined, except in sanitizer builds
# made with clang, whose runtime comes from the executable.
set(MULO_RES_NO_UNDEFINED "LINKER:--no-undefined")
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(MULO_RES_NO_UNDEFINED "")
endif()
