# SPDX-License-Identifier: MIT
# Sources of src/hq (the high-quality engine). hq_prototype_tables.cpp is
# written by tools/gen_hq_prototype.
mulo_res_sources(src/hq
  hq_prototype_tables.cpp
  hq_table.cpp
  hq_engine.cpp
  hq_ops.cpp
  hq_drift.cpp
  hq_blocks_scalar.cpp
  FORM_UNITS hq_blocks)
