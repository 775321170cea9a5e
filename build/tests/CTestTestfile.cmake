# CMake generated Testfile for 
# Source directory: /work/main/tests
# Build directory: /work/main/build/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/build/tests/api_test[1]_include.cmake")
include("/work/main/build/tests/ratio_engine_test[1]_include.cmake")
add_test([=[c_api_test]=] "/work/main/build/tests/c_api_test")
set_tests_properties([=[c_api_test]=] PROPERTIES  _BACKTRACE_TRIPLES "/work/main/tests/extra_tests.cmake;17;add_test;/work/main/tests/extra_tests.cmake;0;;/work/main/tests/CMakeLists.txt;31;include;/work/main/tests/CMakeLists.txt;0;")
add_test([=[exported_symbols]=] "/usr/bin/cmake" "-DNM=/usr/bin/nm" "-DLIB=/work/main/build/libmulo_RES.so.1.0.0" "-DEXPECTED=/work/main/tests/exported_symbols.txt" "-P" "/work/main/tests/check_exports.cmake")
set_tests_properties([=[exported_symbols]=] PROPERTIES  _BACKTRACE_TRIPLES "/work/main/tests/extra_tests.cmake;20;add_test;/work/main/tests/extra_tests.cmake;0;;/work/main/tests/CMakeLists.txt;31;include;/work/main/tests/CMakeLists.txt;0;")
