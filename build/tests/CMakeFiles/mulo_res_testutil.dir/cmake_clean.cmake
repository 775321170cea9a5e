file(REMOVE_RECURSE
  "CMakeFiles/mulo_res_testutil.dir/support/test_support.cpp.o"
  "CMakeFiles/mulo_res_testutil.dir/support/test_support.cpp.o.d"
  "libmulo_res_testutil.a"
  "libmulo_res_testutil.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/mulo_res_testutil.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
