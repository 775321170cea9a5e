# SPDX-License-Identifier: MIT
# Tests of the command-line tool (when it is built) and of the installed
# package.

if(TARGET zir-resample)
  add_executable(cli_tool_test cli_tool.cpp cli_streams.cpp cli_batch.cpp)
  target_link_libraries(cli_tool_test PRIVATE mulo_res_testutil zir_resample_core mulo_res_sndfile
    GTest::gtest_main)
  target_compile_definitions(cli_tool_test PRIVATE
    ZIR_RESAMPLE_EXE="$<TARGET_FILE:zir-resample>" ZIR_RESAMPLE_MAN_PAGE="${ZIR_RESAMPLE_MAN_PAGE}")
  mulo_res_warnings(cli_tool_test)
  add_dependencies(cli_tool_test zir-resample)
  # The test makes converters itself to know what the tool should report; it
  # finds libmulo_RES_ext.so the way the tool does.
  set_target_properties(cli_tool_test PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/ext")
  target_link_options(cli_tool_test PRIVATE "LINKER:--disable-new-dtags")
  gtest_discover_tests(cli_tool_test DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "MULO_RES_BUILD_DIR=${CMAKE_BINARY_DIR}")
endif()

set(consumer_signal_arg)
if(TARGET zir-test-signal)
  set(consumer_signal_arg "-DTEST_SIGNAL=$<TARGET_FILE:zir-test-signal>")
endif()

# Install into a temporary prefix and build an outside program against it.
# A cross build cannot run the consumer on the build machine's toolchain set-up.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME install_consumer
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/consumer_work -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
      -DGENERATOR=${CMAKE_GENERATOR} -DC_COMPILER=${CMAKE_C_COMPILER}
      -DBUILD_TYPE=${CMAKE_BUILD_TYPE} "-DC_FLAGS=${CMAKE_C_FLAGS}"
      "-DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
      -DEXPECT_EXT=$<TARGET_EXISTS:mulo_RES_ext> -DEXPECT_TOOL=$<TARGET_EXISTS:zir-resample>
      ${consumer_signal_arg}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer_test.cmake)
  set_tests_properties(install_consumer PROPERTIES RESOURCE_LOCK build_tree_installs)
endif()
