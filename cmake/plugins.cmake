# SPDX-License-Identifier: MIT
# What the modules for other programs (plugins/) share: where the host program
# reads modules, the two linked copies of a module, C warnings, and the
# sanitizer runtime their tests preload into the host program.

# Sets the cache variable VAR (DOC) to where a module is installed: the host
# program's own directory HOST_DIR when it lies under the install prefix (kept
# relative, so `cmake --install --prefix` relocates it), else DEFAULT. Says so
# when the install would not land where the host reads (LABEL, HINT).
function(mulo_res_module_dir var host_dir default doc label hint)
  set(dir "${default}")
  if(host_dir)
    file(RELATIVE_PATH rel "${CMAKE_INSTALL_PREFIX}" "${host_dir}")
    if(NOT rel MATCHES "^\\.\\.")
      set(dir "${rel}")
    endif()
  endif()
  set(${var} "${dir}" CACHE STRING "${doc}")
  if(host_dir)
    if(IS_ABSOLUTE "${${var}}")
      set(install_dir "${${var}}")
    else()
      set(install_dir "${CMAKE_INSTALL_PREFIX}/${${var}}")
    endif()
    if(NOT install_dir STREQUAL host_dir)
      message(STATUS "${label}: installs to ${install_dir}; ${hint}")
    endif()
  endif()
endfunction()

# A module is linked twice, each copy with its final run path: BUILD_TARGET in
# BUILD_DIR finds the build's libmulo_RES.so, INSTALLED_TARGET the library
# directory relative to the module directory MODULE_DIR. A run path that
# install rewrites in place would carry empty entries in the build tree, which
# the loader reads as the current directory.
function(mulo_res_module_copies build_target installed_target build_dir module_dir)
  file(RELATIVE_PATH module_to_lib "/${module_dir}" "/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(${build_target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${build_dir}
    BUILD_RPATH "${CMAKE_BINARY_DIR}")
  set_target_properties(${installed_target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/install
    INSTALL_RPATH "$ORIGIN/${module_to_lib}"
    BUILD_WITH_INSTALL_RPATH ON)
endfunction()

# C99 with GNU extensions and the project's warnings, for C targets.
function(mulo_res_c_target)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
    if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
      target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion
        -Wno-sign-conversion)
      if(MULO_RES_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
      endif()
    endif()
  endforeach()
endfunction()

# In sanitizer builds a module needs the sanitizer runtime, which the host
# programs (aplay, gst-launch-1.0, ...) do not link: VAR gets the runtimes'
# paths joined by ':' for LD_PRELOAD, empty in other builds.
function(mulo_res_sanitizer_preload var)
  set(preload)
  foreach(pair "address:asan" "undefined:ubsan" "thread:tsan")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 sanitizer)
    list(GET pair 1 runtime)
    if(CMAKE_C_FLAGS MATCHES "-fsanitize=[a-z,]*${sanitizer}")
      execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=lib${runtime}.so
        OUTPUT_VARIABLE lib OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND preload ${lib})
    endif()
  endforeach()
  string(REPLACE ";" ":" preload "${preload}")
  set(${var} "${preload}" PARENT_SCOPE)
endfunction()
