# SPDX-License-Identifier: MIT
# Install rules: headers, the shared library with its SONAME links, the
# optional coefficient library, the tool and its manual page, the licence, a
# pkg-config file and a CMake package with the imported target
# mulo_RES::mulo_RES.
include(CMakePackageConfigHelpers)

set(MULO_RES_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mulo_RES)

# The polyphase engine opens libmulo_RES_ext.so by name; installed beside the
# library, it is found through the library's run path. The build tree's copy
# is linked with the same entry (the build directory, which holds no
# libmulo_RES_ext.so): a build-tree run path that install rewrites in place
# would be padded with empty entries, and the loader reads an empty entry as
# the current directory.
set_target_properties(mulo_RES PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS mulo_RES EXPORT mulo_RESTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
if(TARGET mulo_RES_ext)
  install(TARGETS mulo_RES_ext LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(TARGET zir-resample-installed)
  install(TARGETS zir-resample-installed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${ZIR_RESAMPLE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The licence goes with every installation (share/doc/mulo_RES/LICENSE).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT mulo_RESTargets NAMESPACE mulo_RES:: DESTINATION ${MULO_RES_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/mulo_RESConfig.cmake.in
  ${PROJECT_BINARY_DIR}/mulo_RESConfig.cmake INSTALL_DESTINATION ${MULO_RES_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/mulo_RESConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mulo_RESConfig.cmake
  ${PROJECT_BINARY_DIR}/mulo_RESConfigVersion.cmake DESTINATION ${MULO_RES_CMAKE_DIR})

# The pkg-config file names the prefix it is installed under, which
# `cmake --install --prefix` may change after configuration: it is written at
# install time.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(MULO_RES_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(MULO_RES_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(MULO_RES_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(MULO_RES_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
install(CODE "
  set(MULO_RES_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(MULO_RES_PC_LIBDIR [[${MULO_RES_PC_LIBDIR}]])
  set(MULO_RES_PC_INCLUDEDIR [[${MULO_RES_PC_INCLUDEDIR}]])
  set(PROJECT_VERSION [[${PROJECT_VERSION}]])
  configure_file([[${PROJECT_SOURCE_DIR}/cmake/mulo_RES.pc.in]]
    [[${PROJECT_BINARY_DIR}/mulo_RES.pc]] @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/mulo_RES.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
