# Sources of src/polyphase.
list(APPEND MULO_RES_SOURCES
  src/polyphase/poly_rate_table.cpp
  src/polyphase/poly_fraction.cpp
  src/polyphase/poly_ext_lib.cpp
  src/polyphase/poly_state.cpp
  src/polyphase/poly_bound.cpp
  src/polyphase/poly_kernels.cpp
  src/polyphase/poly_blocks_scalar.cpp
  src/polyphase/poly_process.cpp
  src/polyphase/poly_ops.cpp)
include(src/polyphase/tables/sources.cmake)

# One unit per instruction set, each with its own flags; baseline code never
# gets them.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i[3-6]86")
  list(APPEND MULO_RES_SOURCES src/polyphase/poly_blocks_sse2.cpp src/polyphase/poly_blocks_avx2.cpp)
  set_source_files_properties(src/polyphase/poly_blocks_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  list(APPEND MULO_RES_SOURCES src/polyphase/poly_blocks_neon.cpp)
  set_source_files_properties(src/polyphase/poly_blocks_neon.cpp PROPERTIES COMPILE_OPTIONS "-mfpu=neon")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)")
  # NEON is part of every A64 target: no flag needed.
  list(APPEND MULO_RES_SOURCES src/polyphase/poly_blocks_neon.cpp)
endif()
