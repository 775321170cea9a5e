# SPDX-License-Identifier: MIT
# The instruction sets this build compiles kernel forms for: one set of
# MULO_RES_HAVE_* facts that the source lists (src/*/sources.cmake) and the
# list of forms (MULO_RES_KERNEL_FORMS in src/core/res_cpu.h, through the
# compile definitions below) read. A form the build lacks is never chosen.
#
#   MULO_RES_HAVE_SSE2  x86 (32- and 64-bit); units get MULO_RES_SSE2_FLAGS
#   MULO_RES_HAVE_AVX2  x86; units get MULO_RES_AVX2_FLAGS, used when the CPU reports AVX2
#   MULO_RES_HAVE_NEON  ARMv7-A (units get -mfpu=neon) and AArch64 (NEON is baseline)
# The instruction sets with a form of their own, in the order of the facts.
set(MULO_RES_ISAS SSE2 AVX2 NEON)
option(MULO_RES_SIMD "Build the SSE2/AVX2/NEON kernel forms (the scalar form is always built)" ON)

set(MULO_RES_HAVE_SSE2 OFF)
set(MULO_RES_HAVE_AVX2 OFF)
set(MULO_RES_HAVE_NEON OFF)
set(MULO_RES_SSE2_FLAGS "")
set(MULO_RES_AVX2_FLAGS "-mavx2")
set(MULO_RES_NEON_FLAGS "")
# The ARM ABI of the NEON units that are written per ABI: a32 (ARMv7-A) or a64.
set(MULO_RES_NEON_ABI "")

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _mulo_res_cpu)
if(MULO_RES_SIMD)
  if(_mulo_res_cpu MATCHES "^(x86_64|amd64|x64)$")
    set(MULO_RES_HAVE_SSE2 ON)
    set(MULO_RES_HAVE_AVX2 ON)
  elseif(_mulo_res_cpu MATCHES "^(i[3-6]86|x86)$")
    set(MULO_RES_HAVE_SSE2 ON)
    set(MULO_RES_HAVE_AVX2 ON)
    set(MULO_RES_SSE2_FLAGS "-msse2")
  elseif(_mulo_res_cpu MATCHES "^(aarch64|arm64)")
    set(MULO_RES_HAVE_NEON ON)
    set(MULO_RES_NEON_ABI a64)
  elseif(_mulo_res_cpu MATCHES "^arm")
    set(MULO_RES_HAVE_NEON ON)
    set(MULO_RES_NEON_FLAGS "-mfpu=neon")
    set(MULO_RES_NEON_ABI a32)
  endif()
endif()
set(_mulo_res_forms "scalar")
foreach(isa ${MULO_RES_ISAS})
  string(TOLOWER ${isa} form)
  string(APPEND _mulo_res_forms ", ${form} ${MULO_RES_HAVE_${isa}}")
endforeach()
message(STATUS "mulo_RES kernel forms: ${_mulo_res_forms}")

# The facts as compile definitions (0 or 1) for the library's sources.
function(mulo_res_isa_definitions target)
  foreach(isa ${MULO_RES_ISAS})
    if(MULO_RES_HAVE_${isa})
      target_compile_definitions(${target} PUBLIC MULO_RES_HAVE_${isa}=1)
    else()
      target_compile_definitions(${target} PUBLIC MULO_RES_HAVE_${isa}=0)
    endif()
  endforeach()
endfunction()

# Adds the unit of one form to MULO_RES_SOURCES with that form's flags, when
# the build has the form.
macro(mulo_res_add_form_source isa src)
  if(MULO_RES_HAVE_${isa})
    list(APPEND MULO_RES_SOURCES ${src})
    if(NOT "${MULO_RES_${isa}_FLAGS}" STREQUAL "")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "${MULO_RES_${isa}_FLAGS}")
    endif()
  endif()
endmacro()

# Adds the sources of one directory of src/ to MULO_RES_SOURCES:
#   mulo_res_sources(<dir> <unit.cpp>... [FORM_UNITS <stem>...])
# each unit as it is and, for every stem, the form units
# <dir>/<stem>_sse2.cpp, <stem>_avx2.cpp and <stem>_neon.cpp through
# mulo_res_add_form_source (only the forms the build has, each with its flags).
function(mulo_res_sources dir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FORM_UNITS")
  foreach(unit ${arg_UNPARSED_ARGUMENTS})
    list(APPEND MULO_RES_SOURCES ${dir}/${unit})
  endforeach()
  foreach(stem ${arg_FORM_UNITS})
    foreach(isa ${MULO_RES_ISAS})
      string(TOLOWER ${isa} form)
      mulo_res_add_form_source(${isa} ${dir}/${stem}_${form}.cpp)
    endforeach()
  endforeach()
  set(MULO_RES_SOURCES ${MULO_RES_SOURCES} PARENT_SCOPE)
endfunction()
