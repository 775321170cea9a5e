# SPDX-License-Identifier: MIT
list(APPEND MULO_RES_SOURCES
  src/ratio/ratio_engine.cpp
  src/ratio/ratio_ops.cpp
  src/ratio/ratio_rules.cpp
  src/ratio/ratio_blocks_scalar.cpp
  src/ratio/ratio_kernels.cpp)

# One unit per instruction set the build has (cmake/isa.cmake), each with
# its own flags; baseline code never gets them.
mulo_res_add_form_source(SSE2 src/ratio/ratio_blocks_sse2.cpp)
mulo_res_add_form_source(AVX2 src/ratio/ratio_blocks_avx2.cpp)
mulo_res_add_form_source(NEON src/ratio/ratio_blocks_neon.cpp)
# The NEON form's inline-assembly loops, one unit per ARM ABI.
if(MULO_RES_HAVE_NEON)
  mulo_res_add_form_source(NEON src/ratio/ratio_blocks_neon_${MULO_RES_NEON_ABI}.cpp)
endif()
