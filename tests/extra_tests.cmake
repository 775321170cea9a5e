# SPDX-License-Identifier: MIT
# Tests with their own set-up.

# Every public header compiles as C; a C program links against the shared library.
file(GLOB MULO_RES_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
set(c_all "/* Generated: includes every public header. */\n")
foreach(h ${MULO_RES_PUBLIC_HEADERS})
  get_filename_component(hn ${h} NAME)
  string(APPEND c_all "#include \"${hn}\"\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/c_headers_all.c CONTENT "${c_all}")
add_executable(c_api_test c_api/c_api_main.c ${CMAKE_CURRENT_BINARY_DIR}/c_headers_all.c)
target_link_libraries(c_api_test PRIVATE mulo_RES)
set_target_properties(c_api_test PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(c_api_test PRIVATE -Wall -Wextra -pedantic -Werror)
endif()
add_test(NAME c_api_test COMMAND c_api_test)

# The shared library exports exactly the committed list of C names.
add_test(NAME exported_symbols
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIB=$<TARGET_FILE:mulo_RES>
          -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/exported_symbols.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check_exports.cmake)

# docs/pairs.md lists, for every accepted pair, what ZIR_Resampler_GetInfo
# tells with the external coefficient library present: a route, filter, L/M
# or delay that moves shows as a difference. Host builds only (the values are
# the same on every platform; the stream tests cover the cross builds).
if(TARGET list_pairs AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME docs_pair_table
    COMMAND ${CMAKE_COMMAND} -DLIST_PAIRS=$<TARGET_FILE:list_pairs>
            -DPAGE=${PROJECT_SOURCE_DIR}/docs/pairs.md
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pair_table.cmake)
  set_tests_properties(docs_pair_table PROPERTIES ENVIRONMENT "LD_LIBRARY_PATH=${MULO_RES_EXT_DIR}")
endif()

# Polyphase engine with the external coefficient library on the loader's path
# (LD_LIBRARY_PATH), once complete and once lacking one of its ten arrays.
# The tests without it (tests/polyphase_*_test.cpp) run with the library
# absent, since it is built into a directory of its own.
foreach(setup present incomplete)
  set(target polyphase_ext_${setup})
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/polyphase_ext_${setup}.cpp)
  target_link_libraries(${target} PRIVATE mulo_res_testutil GTest::gtest_main)
  mulo_res_warnings(${target})
  if(setup STREQUAL "present")
    set(dir ${MULO_RES_EXT_DIR})
    add_dependencies(${target} mulo_RES_ext)
  else()
    set(dir ${MULO_RES_EXT_INCOMPLETE_DIR})
    add_dependencies(${target} mulo_RES_ext_incomplete)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "ext_${setup}."
    PROPERTIES ENVIRONMENT "LD_LIBRARY_PATH=${dir};MULO_RES_BUILD_DIR=${CMAKE_BINARY_DIR}")
endforeach()

# Stress runs with the external coefficient library present: many threads
# creating, feeding and destroying converters of every engine at once, and a
# long create/process/destroy loop over every rate pair that checks mapped
# objects and open files afterwards.
foreach(target stress_threads_ext stress_lifecycle_ext)
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp)
  target_link_libraries(${target} PRIVATE mulo_res_testutil GTest::gtest_main)
  mulo_res_warnings(${target})
  add_dependencies(${target} mulo_RES_ext)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${target}."
    PROPERTIES ENVIRONMENT "LD_LIBRARY_PATH=${MULO_RES_EXT_DIR};MULO_RES_BUILD_DIR=${CMAKE_BINARY_DIR}")
endforeach()
