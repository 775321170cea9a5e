list(APPEND MULO_RES_SOURCES
  src/ratio/ratio_engine.cpp
  src/ratio/ratio_ops.cpp
  src/ratio/ratio_blocks_scalar.cpp
  src/ratio/ratio_kernels_x2.cpp
  src/ratio/ratio_kernels_x4.cpp
  src/ratio/ratio_kernels_x6.cpp)

# One unit per instruction set, each with its own flags; baseline code never
# gets them.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i[3-6]86")
  list(APPEND MULO_RES_SOURCES src/ratio/ratio_blocks_sse2.cpp src/ratio/ratio_blocks_avx2.cpp)
  set_source_files_properties(src/ratio/ratio_blocks_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  list(APPEND MULO_RES_SOURCES src/ratio/ratio_blocks_neon.cpp)
  set_source_files_properties(src/ratio/ratio_blocks_neon.cpp PROPERTIES COMPILE_OPTIONS "-mfpu=neon")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)")
  # NEON is part of every A64 target: no flag needed.
  list(APPEND MULO_RES_SOURCES src/ratio/ratio_blocks_neon.cpp)
endif()
