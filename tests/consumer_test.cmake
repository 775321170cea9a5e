# SPDX-License-Identifier: MIT
# Installs the built project into a fresh prefix and builds and runs the
# outside program tests/consumer against it, once found through find_package
# and once through pkg-config.
# Arguments: -DBUILD_DIR -DSOURCE_DIR -DWORK_DIR -DLIBDIR -DGENERATOR -DC_COMPILER
#            -DBUILD_TYPE -DC_FLAGS -DEXE_LINKER_FLAGS -DEXPECT_EXT=0|1 -DEXPECT_TOOL=0|1
#            [-DTEST_SIGNAL=<zir-test-signal of the build>]
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# What the prefix must hold.
set(libdir ${prefix}/${LIBDIR})
set(expected
  include/mulo_res.h include/mulo_res_common.h include/mulo_res_ratio.h
  include/mulo_res_polyphase.h include/mulo_res_polyphase_tables.h include/mulo_res_linear.h
  ${LIBDIR}/libmulo_RES.so.1.0.0 ${LIBDIR}/pkgconfig/mulo_RES.pc
  ${LIBDIR}/cmake/mulo_RES/mulo_RESConfig.cmake
  ${LIBDIR}/cmake/mulo_RES/mulo_RESConfigVersion.cmake
  ${LIBDIR}/cmake/mulo_RES/mulo_RESTargets.cmake share/doc/mulo_RES/LICENSE)
if(EXPECT_EXT)
  list(APPEND expected ${LIBDIR}/libmulo_RES_ext.so)
endif()
if(EXPECT_TOOL)
  list(APPEND expected bin/zir-resample share/man/man1/zir-resample.1)
endif()
foreach(f ${expected})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The SONAME chain: libmulo_RES.so -> libmulo_RES.so.1 -> libmulo_RES.so.1.0.0.
foreach(link_target "libmulo_RES.so;libmulo_RES.so.1" "libmulo_RES.so.1;libmulo_RES.so.1.0.0")
  list(GET link_target 0 link)
  list(GET link_target 1 target)
  if(NOT IS_SYMLINK ${libdir}/${link})
    message(FATAL_ERROR "${LIBDIR}/${link} is not a symbolic link")
  endif()
  file(READ_SYMLINK ${libdir}/${link} dest)
  if(NOT dest STREQUAL target)
    message(FATAL_ERROR "${LIBDIR}/${link} points to ${dest}, not ${target}")
  endif()
endforeach()
file(READ ${libdir}/pkgconfig/mulo_RES.pc pc)
file(READ ${prefix}/share/doc/mulo_RES/LICENSE licence)
file(READ ${SOURCE_DIR}/LICENSE source_licence)
if(NOT licence STREQUAL source_licence OR NOT pc MATCHES "\nLicense: MIT\n")
  message(FATAL_ERROR "the installed licence or the pkg-config License field is wrong")
endif()
if(NOT pc MATCHES "prefix=${prefix}\n")
  message(FATAL_ERROR "mulo_RES.pc does not name the install prefix ${prefix}:\n${pc}")
endif()
if(EXPECT_TOOL)
  run(${prefix}/bin/zir-resample --help)
  if(NOT run_out MATCHES "SYNOPSIS")
    message(FATAL_ERROR "installed zir-resample --help printed:\n${run_out}")
  endif()
  if(TEST_SIGNAL)
    # The installed tool converts, and finds the installed external library:
    # 8000 to 11025 Hz is served by a mid row only when it does.
    run(${TEST_SIGNAL} -r 8000 -s 0.2 ${WORK_DIR}/in8k.wav)
    run(${prefix}/bin/zir-resample --quality default --info -r 11025 ${WORK_DIR}/in8k.wav ${WORK_DIR}/out11k.wav)
    if(EXPECT_EXT)
      set(engine "engine:   polyphase\ntable:    from libmulo_RES_ext.so")
    else()
      set(engine "engine:   linear")
    endif()
    if(NOT run_out MATCHES "${engine}" OR NOT run_out MATCHES "out11k.wav: 11025 Hz, 2205 frames")
      message(FATAL_ERROR "installed zir-resample printed:\n${run_out}")
    endif()
  endif()
endif()

set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
foreach(mode find_package pkg-config)
  if(mode STREQUAL "pkg-config")
    set(use_pc ON)
  else()
    set(use_pc OFF)
  endif()
  set(bdir ${WORK_DIR}/build-${mode})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${bdir} -G ${GENERATOR}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
      "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}"
      -DCMAKE_PREFIX_PATH=${prefix} -DCONSUMER_USE_PKGCONFIG=${use_pc})
  # The consumer must have found the installed copy, not the build tree.
  if(NOT run_out MATCHES "consumer: mulo_RES 1\\.0\\.0 from ${mode}[^\n]*${prefix}/${LIBDIR}")
    message(FATAL_ERROR "${mode}: the library was not found under ${prefix}:\n${run_out}")
  endif()
  run(${CMAKE_COMMAND} --build ${bdir})
  run(${bdir}/consumer)
  if(NOT run_out MATCHES "-> 240 frames")
    message(FATAL_ERROR "${mode}: consumer printed:\n${run_out}")
  endif()
  message(STATUS "${mode}: ${run_out}")
endforeach()
