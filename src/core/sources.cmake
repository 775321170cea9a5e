# SPDX-License-Identifier: MIT
mulo_res_sources(src/core res_bounded_mem.cpp res_diag.cpp res_cpu.cpp res_header_bound.cpp)
