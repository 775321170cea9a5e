file(REMOVE_RECURSE
  "libmulo_RES_internal.a"
  "libmulo_RES_internal.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/mulo_RES_internal.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
