# SPDX-License-Identifier: MIT
# Sources of src/polyphase.
list(APPEND MULO_RES_SOURCES
  src/polyphase/poly_rate_table.cpp
  src/polyphase/poly_fraction.cpp
  src/polyphase/poly_ext_lib.cpp
  src/polyphase/poly_state.cpp
  src/polyphase/poly_schedule.cpp
  src/polyphase/poly_bound.cpp
  src/polyphase/poly_kernels.cpp
  src/polyphase/poly_blocks_scalar.cpp
  src/polyphase/poly_process.cpp
  src/polyphase/poly_ops.cpp)
include(src/polyphase/tables/sources.cmake)

# One unit per instruction set the build has (cmake/isa.cmake), each with
# its own flags; baseline code never gets them.
mulo_res_add_form_source(SSE2 src/polyphase/poly_blocks_sse2.cpp)
mulo_res_add_form_source(AVX2 src/polyphase/poly_blocks_avx2.cpp)
mulo_res_add_form_source(NEON src/polyphase/poly_blocks_neon.cpp)
