
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/api/res_api.cpp" "CMakeFiles/mulo_RES_objects.dir/src/api/res_api.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/api/res_api.cpp.o.d"
  "/work/main/src/core/res_bounded_mem.cpp" "CMakeFiles/mulo_RES_objects.dir/src/core/res_bounded_mem.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/core/res_bounded_mem.cpp.o.d"
  "/work/main/src/core/res_diag.cpp" "CMakeFiles/mulo_RES_objects.dir/src/core/res_diag.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/core/res_diag.cpp.o.d"
  "/work/main/src/polyphase/poly_bound.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_bound.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_bound.cpp.o.d"
  "/work/main/src/polyphase/poly_pending.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_pending.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_pending.cpp.o.d"
  "/work/main/src/ratio/ratio_coefs.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_coefs.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_coefs.cpp.o.d"
  "/work/main/src/ratio/ratio_engine.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_engine.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_engine.cpp.o.d"
  "/work/main/src/ratio/ratio_kernels_x2.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x2.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x2.cpp.o.d"
  "/work/main/src/ratio/ratio_kernels_x4.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x4.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x4.cpp.o.d"
  "/work/main/src/ratio/ratio_kernels_x6.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x6.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x6.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
