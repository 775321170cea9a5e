
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/poly/tests/ratio_engine_test.cpp" "tests/CMakeFiles/ratio_engine_test.dir/ratio_engine_test.cpp.o" "gcc" "tests/CMakeFiles/ratio_engine_test.dir/ratio_engine_test.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/poly/build/tests/CMakeFiles/mulo_res_testutil.dir/DependInfo.cmake"
  "/work/wt/poly/build/CMakeFiles/mulo_RES_internal.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
