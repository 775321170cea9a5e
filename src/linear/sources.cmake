# SPDX-License-Identifier: MIT
# Sources of src/linear.
list(APPEND MULO_RES_SOURCES
  src/linear/linear_src.cpp
  src/linear/linear_schedule.cpp
  src/linear/volume.cpp)
mulo_res_add_form_source(SSE2 src/linear/linear_sched_sse2.cpp)
mulo_res_add_form_source(AVX2 src/linear/linear_sched_avx2.cpp)
mulo_res_add_form_source(NEON src/linear/linear_sched_neon.cpp)
# The gain loops are meant to run as vector code; GCC's default cost model at
# -O2 declines loops that need a scalar tail, so ask for the full model here.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(src/linear/volume.cpp PROPERTIES
    COMPILE_OPTIONS "-fvect-cost-model=dynamic")
endif()
