# SPDX-License-Identifier: MIT
# Sources of src/linear.
mulo_res_sources(src/linear
  linear_src.cpp
  linear_schedule.cpp
  volume.cpp
  FORM_UNITS linear_sched)
# The gain loops are meant to run as vector code; GCC's default cost model at
# -O2 declines loops that need a scalar tail, so ask for the full model here.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(src/linear/volume.cpp PROPERTIES
    COMPILE_OPTIONS "-fvect-cost-model=dynamic")
endif()
