# SPDX-License-Identifier: MIT
# Sources of src/polyphase.
mulo_res_sources(src/polyphase
  poly_rate_table.cpp
  poly_fraction.cpp
  poly_ext_lib.cpp
  poly_state.cpp
  poly_schedule.cpp
  poly_bound.cpp
  poly_kernels.cpp
  poly_blocks_scalar.cpp
  poly_process.cpp
  poly_ops.cpp
  FORM_UNITS poly_blocks)
include(src/polyphase/tables/sources.cmake)
