# SPDX-License-Identifier: MIT
# Constant tables of the polyphase engine. The *_tables.cpp / *_filttabs.cpp
# files are written by tools/gen_polyphase_tables.
mulo_res_sources(src/polyphase/tables
  poly_phase_step_tables.cpp
  poly_good_short_filttabs.cpp
  poly_good_long_filttabs.cpp
  poly_mid_pointers.cpp)
