# SPDX-License-Identifier: MIT
# Allocation failures: the library imports nothing that throws, and a sweep
# that fails every allocation of every create path once, through the shared
# library (support/failing_alloc.cpp replaces the executable's allocator).

add_test(NAME no_throwing_imports
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIB=$<TARGET_FILE:mulo_RES>
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check_no_throw.cmake)

# The allocator runs before a sanitizer's runtime is set up (which calls it),
# so it is built without sanitizer instrumentation.
add_library(mulo_res_failing_alloc OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/support/failing_alloc.cpp)
target_include_directories(mulo_res_failing_alloc PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
mulo_res_warnings(mulo_res_failing_alloc)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  target_compile_options(mulo_res_failing_alloc PRIVATE -fno-sanitize=all)
endif()

add_executable(alloc_failure_sweep ${CMAKE_CURRENT_SOURCE_DIR}/alloc_failure_sweep.cpp
  $<TARGET_OBJECTS:mulo_res_failing_alloc>)
target_include_directories(alloc_failure_sweep PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(alloc_failure_sweep PRIVATE mulo_RES GTest::gtest_main ${CMAKE_DL_LIBS})
mulo_res_warnings(alloc_failure_sweep)
add_dependencies(alloc_failure_sweep mulo_RES_ext)
gtest_discover_tests(alloc_failure_sweep DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "LD_LIBRARY_PATH=${MULO_RES_EXT_DIR}")
