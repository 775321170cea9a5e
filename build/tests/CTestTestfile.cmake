# CMake generated Testfile for 
# Source directory: /work/wt/poly/tests
# Build directory: /work/wt/poly/build/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/poly/build/tests/api_test[1]_include.cmake")
include("/work/wt/poly/build/tests/polyphase_tables_test[1]_include.cmake")
include("/work/wt/poly/build/tests/ratio_engine_test[1]_include.cmake")
include("/work/wt/poly/build/tests/ratio_forms_test[1]_include.cmake")
add_test([=[c_api_test]=] "/work/wt/poly/build/tests/c_api_test")
set_tests_properties([=[c_api_test]=] PROPERTIES  _BACKTRACE_TRIPLES "/work/wt/poly/tests/extra_tests.cmake;17;add_test;/work/wt/poly/tests/extra_tests.cmake;0;;/work/wt/poly/tests/CMakeLists.txt;31;include;/work/wt/poly/tests/CMakeLists.txt;0;")
add_test([=[exported_symbols]=] "/usr/bin/cmake" "-DNM=/usr/bin/nm" "-DLIB=/work/wt/poly/build/libmulo_RES.so.1.0.0" "-DEXPECTED=/work/wt/poly/tests/exported_symbols.txt" "-P" "/work/wt/poly/tests/check_exports.cmake")
set_tests_properties([=[exported_symbols]=] PROPERTIES  _BACKTRACE_TRIPLES "/work/wt/poly/tests/extra_tests.cmake;20;add_test;/work/wt/poly/tests/extra_tests.cmake;0;;/work/wt/poly/tests/CMakeLists.txt;31;include;/work/wt/poly/tests/CMakeLists.txt;0;")
