file(REMOVE_RECURSE
  "CMakeFiles/ratio_engine_test.dir/ratio_engine_test.cpp.o"
  "CMakeFiles/ratio_engine_test.dir/ratio_engine_test.cpp.o.d"
  "ratio_engine_test"
  "ratio_engine_test.pdb"
  "ratio_engine_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/ratio_engine_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
