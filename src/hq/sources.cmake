# SPDX-License-Identifier: MIT
# Sources of src/hq (the high-quality engine). hq_prototype_tables.cpp is
# written by tools/gen_hq_prototype.
list(APPEND MULO_RES_SOURCES
  src/hq/hq_prototype_tables.cpp
  src/hq/hq_table.cpp
  src/hq/hq_engine.cpp
  src/hq/hq_ops.cpp
  src/hq/hq_drift.cpp
  src/hq/hq_blocks_scalar.cpp)
# One unit per instruction set, each with its own flags.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i[3-6]86")
  list(APPEND MULO_RES_SOURCES src/hq/hq_blocks_sse2.cpp src/hq/hq_blocks_avx2.cpp)
  set_source_files_properties(src/hq/hq_blocks_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  list(APPEND MULO_RES_SOURCES src/hq/hq_blocks_neon.cpp)
  set_source_files_properties(src/hq/hq_blocks_neon.cpp PROPERTIES COMPILE_OPTIONS "-mfpu=neon")
endif()
