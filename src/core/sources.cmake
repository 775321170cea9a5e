# SPDX-License-Identifier: MIT
list(APPEND MULO_RES_SOURCES src/core/res_bounded_mem.cpp src/core/res_diag.cpp src/core/res_cpu.cpp
  src/core/res_header_bound.cpp)
