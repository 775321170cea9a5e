file(REMOVE_RECURSE
  "CMakeFiles/mulo_RES_objects.dir/src/api/res_api.cpp.o"
  "CMakeFiles/mulo_RES_objects.dir/src/api/res_api.cpp.o.d"
  "CMakeFiles/mulo_RES_objects.dir/src/core/res_bounded_mem.cpp.o"
  "CMakeFiles/mulo_RES_objects.dir/src/core/res_bounded_mem.cpp.o.d"
  "CMakeFiles/mulo_RES_objects.dir/src/core/res_diag.cpp.o"
  "CMakeFiles/mulo_RES_objects.dir/src/core/res_diag.cpp.o.d"
  "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_bound.cpp.o"
  "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_bound.cpp.o.d"
  "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_pending.cpp.o"
  "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_pending.cpp.o.d"
  "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_coefs.cpp.o"
  "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_coefs.cpp.o.d"
  "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_engine.cpp.o"
  "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_engine.cpp.o.d"
  "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x2.cpp.o"
  "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x2.cpp.o.d"
  "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x4.cpp.o"
  "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x4.cpp.o.d"
  "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x6.cpp.o"
  "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x6.cpp.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/mulo_RES_objects.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
