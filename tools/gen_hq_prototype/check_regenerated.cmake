# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)
# Runs the generator into WORK_DIR and compares what it writes, byte for byte,
# with the committed file of the same path under SOURCE_DIR.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND ${EMULATOR} "${GENERATOR}" --out "${WORK_DIR}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generator failed (${rc}):\n${out}${err}")
endif()
set(f src/hq/hq_prototype_tables.cpp)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/${f}" "${SOURCE_DIR}/${f}"
  RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${f} differs from the generator's output. "
    "Run: cmake --build <build dir> --target regen_hq_prototype")
endif()
message(STATUS "${f} matches the generator's output")
