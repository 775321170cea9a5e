# SPDX-License-Identifier: MIT
# Constant tables of the polyphase engine. The *_tables.cpp / *_filttabs.cpp
# files are written by tools/gen_polyphase_tables.
list(APPEND MULO_RES_SOURCES
  src/polyphase/tables/poly_phase_step_tables.cpp
  src/polyphase/tables/poly_good_short_filttabs.cpp
  src/polyphase/tables/poly_good_long_filttabs.cpp
  src/polyphase/tables/poly_mid_pointers.cpp)
