file(REMOVE_RECURSE
  "libmulo_RES.pdb"
  "libmulo_RES.so"
  "libmulo_RES.so.1"
  "libmulo_RES.so.1.0.0"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/mulo_RES.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
