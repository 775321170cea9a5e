# SPDX-License-Identifier: MIT
mulo_res_sources(src/ratio
  ratio_engine.cpp
  ratio_ops.cpp
  ratio_rules.cpp
  ratio_blocks_scalar.cpp
  ratio_kernels.cpp
  FORM_UNITS ratio_blocks)
# The NEON form's inline-assembly loops, one unit per ARM ABI.
if(MULO_RES_HAVE_NEON)
  mulo_res_add_form_source(NEON src/ratio/ratio_blocks_neon_${MULO_RES_NEON_ABI}.cpp)
endif()
