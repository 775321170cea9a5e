# SPDX-License-Identifier: MIT
# Release builds are hardened: full RELRO with immediate binding (the GOT is
# read-only once loaded), the stack protector on functions with local arrays,
# and _FORTIFY_SOURCE checks on the C library calls whose buffer sizes the
# compiler knows. Sanitizer and fuzz builds (RelWithDebInfo) are left as they
# are: their runtimes intercept the same calls.
option(MULO_RES_HARDEN "Harden Release builds (RELRO, BIND_NOW, stack protector, _FORTIFY_SOURCE)" ON)

if(MULO_RES_HARDEN AND CMAKE_BUILD_TYPE STREQUAL "Release"
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(MULO_RES_HARDENED ON)
  add_compile_options(-fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  add_link_options("LINKER:-z,relro" "LINKER:-z,now")
else()
  set(MULO_RES_HARDENED OFF)
endif()
