
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/poly/src/api/res_api.cpp" "CMakeFiles/mulo_RES_objects.dir/src/api/res_api.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/api/res_api.cpp.o.d"
  "/work/wt/poly/src/core/res_bounded_mem.cpp" "CMakeFiles/mulo_RES_objects.dir/src/core/res_bounded_mem.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/core/res_bounded_mem.cpp.o.d"
  "/work/wt/poly/src/core/res_cpu.cpp" "CMakeFiles/mulo_RES_objects.dir/src/core/res_cpu.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/core/res_cpu.cpp.o.d"
  "/work/wt/poly/src/core/res_diag.cpp" "CMakeFiles/mulo_RES_objects.dir/src/core/res_diag.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/core/res_diag.cpp.o.d"
  "/work/wt/poly/src/polyphase/poly_bound.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_bound.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_bound.cpp.o.d"
  "/work/wt/poly/src/polyphase/poly_ext_lib.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_ext_lib.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_ext_lib.cpp.o.d"
  "/work/wt/poly/src/polyphase/poly_fraction.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_fraction.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_fraction.cpp.o.d"
  "/work/wt/poly/src/polyphase/poly_kernels.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_kernels.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_kernels.cpp.o.d"
  "/work/wt/poly/src/polyphase/poly_pending.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_pending.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_pending.cpp.o.d"
  "/work/wt/poly/src/polyphase/poly_process.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_process.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_process.cpp.o.d"
  "/work/wt/poly/src/polyphase/poly_rate_table.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_rate_table.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_rate_table.cpp.o.d"
  "/work/wt/poly/src/polyphase/poly_state.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_state.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/poly_state.cpp.o.d"
  "/work/wt/poly/src/polyphase/tables/poly_good_long_filttabs.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/tables/poly_good_long_filttabs.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/tables/poly_good_long_filttabs.cpp.o.d"
  "/work/wt/poly/src/polyphase/tables/poly_good_short_filttabs.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/tables/poly_good_short_filttabs.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/tables/poly_good_short_filttabs.cpp.o.d"
  "/work/wt/poly/src/polyphase/tables/poly_mid_pointers.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/tables/poly_mid_pointers.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/tables/poly_mid_pointers.cpp.o.d"
  "/work/wt/poly/src/polyphase/tables/poly_phase_step_tables.cpp" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/tables/poly_phase_step_tables.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/polyphase/tables/poly_phase_step_tables.cpp.o.d"
  "/work/wt/poly/src/ratio/ratio_blocks_avx2.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_blocks_avx2.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_blocks_avx2.cpp.o.d"
  "/work/wt/poly/src/ratio/ratio_blocks_scalar.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_blocks_scalar.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_blocks_scalar.cpp.o.d"
  "/work/wt/poly/src/ratio/ratio_blocks_sse2.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_blocks_sse2.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_blocks_sse2.cpp.o.d"
  "/work/wt/poly/src/ratio/ratio_engine.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_engine.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_engine.cpp.o.d"
  "/work/wt/poly/src/ratio/ratio_kernels_x2.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x2.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x2.cpp.o.d"
  "/work/wt/poly/src/ratio/ratio_kernels_x4.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x4.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x4.cpp.o.d"
  "/work/wt/poly/src/ratio/ratio_kernels_x6.cpp" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x6.cpp.o" "gcc" "CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x6.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
