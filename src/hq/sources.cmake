# SPDX-License-Identifier: MIT
# Sources of src/hq (the high-quality engine). hq_prototype_tables.cpp is
# written by tools/gen_hq_prototype.
list(APPEND MULO_RES_SOURCES
  src/hq/hq_prototype_tables.cpp
  src/hq/hq_table.cpp
  src/hq/hq_engine.cpp
  src/hq/hq_ops.cpp
  src/hq/hq_drift.cpp
  src/hq/hq_blocks_scalar.cpp)
# One unit per instruction set the build has (cmake/isa.cmake), each with
# its own flags.
mulo_res_add_form_source(SSE2 src/hq/hq_blocks_sse2.cpp)
mulo_res_add_form_source(AVX2 src/hq/hq_blocks_avx2.cpp)
mulo_res_add_form_source(NEON src/hq/hq_blocks_neon.cpp)
mulo_res_add_form_source(NEON src/hq/hq_walk_neon.cpp)
