# Sources of src/polyphase.
list(APPEND MULO_RES_SOURCES
  src/polyphase/poly_rate_table.cpp
  src/polyphase/poly_fraction.cpp
  src/polyphase/poly_ext_lib.cpp
  src/polyphase/poly_state.cpp
  src/polyphase/poly_bound.cpp
  src/polyphase/poly_kernels.cpp
  src/polyphase/poly_process.cpp)
include(src/polyphase/tables/sources.cmake)
