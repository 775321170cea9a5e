# SPDX-License-Identifier: MIT
# How the built and installed files link and load: run paths of every ELF
# file, hardening of the installed library.

add_test(NAME elf_run_paths_and_hardening
  COMMAND ${CMAKE_COMMAND}
    -DREADELF=${CMAKE_READELF} -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/elf_work -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
    -DHARDENED=${MULO_RES_HARDENED}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/check_elf_files.cmake)

# The library's calls to its own exported functions cannot be interposed: a
# preloaded library exporting res_create and zir_resample_create is found by
# the global lookup but never reached from zir_resampler_init.
add_library(mulo_res_interposer SHARED ${CMAKE_CURRENT_SOURCE_DIR}/interpose/interposer.c)
add_executable(interpose_test ${CMAKE_CURRENT_SOURCE_DIR}/interpose/interpose_main.c)
target_link_libraries(interpose_test PRIVATE mulo_RES ${CMAKE_DL_LIBS})
mulo_res_warnings(interpose_test)
add_test(NAME internal_calls_not_interposed COMMAND interpose_test)
# The sanitizer runtimes want to come first among the loaded objects;
# a preloaded library comes before them.
set(preload_env "LD_PRELOAD=$<TARGET_FILE:mulo_res_interposer>"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0")
if(CMAKE_CROSSCOMPILING)
  # qemu-arm passes the guest's environment through -E.
  set_tests_properties(internal_calls_not_interposed PROPERTIES ENVIRONMENT
    "QEMU_SET_ENV=LD_PRELOAD=$<TARGET_FILE:mulo_res_interposer>")
else()
  set_tests_properties(internal_calls_not_interposed PROPERTIES ENVIRONMENT "${preload_env}")
endif()

# A libmulo_RES_ext.so whose arrays are too short for the rows (8 values each)
# is treated as not found. The fixture is built into a directory of its own.
set(ext_short_dir ${CMAKE_BINARY_DIR}/ext_short)
add_library(mulo_RES_ext_short SHARED ${CMAKE_CURRENT_SOURCE_DIR}/ext_short/short_arrays.cpp)
set_target_properties(mulo_RES_ext_short PROPERTIES
  OUTPUT_NAME mulo_RES_ext
  LIBRARY_OUTPUT_DIRECTORY ${ext_short_dir}
  CXX_VISIBILITY_PRESET hidden)
mulo_res_warnings(mulo_RES_ext_short)
add_executable(polyphase_ext_short ${CMAKE_CURRENT_SOURCE_DIR}/polyphase_ext_short.cpp)
target_link_libraries(polyphase_ext_short PRIVATE mulo_res_testutil GTest::gtest_main)
mulo_res_warnings(polyphase_ext_short)
add_dependencies(polyphase_ext_short mulo_RES_ext_short)
gtest_discover_tests(polyphase_ext_short DISCOVERY_TIMEOUT 60 TEST_PREFIX "ext_short."
  PROPERTIES ENVIRONMENT "LD_LIBRARY_PATH=${ext_short_dir};MULO_RES_BUILD_DIR=${CMAKE_BINARY_DIR}")

# The run-path check reads every ELF file of the build tree, so it must not run
# while another test installs into (or removes) a prefix inside the tree.
set_tests_properties(elf_run_paths_and_hardening PROPERTIES RESOURCE_LOCK build_tree_installs)
