# Tests with their own set-up.

# Every public header compiles as C; a C program links against the shared library.
file(GLOB MULO_RES_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
set(c_all "/* Generated: includes every public header. */\n")
foreach(h ${MULO_RES_PUBLIC_HEADERS})
  get_filename_component(hn ${h} NAME)
  string(APPEND c_all "#include \"${hn}\"\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/c_headers_all.c CONTENT "${c_all}")
add_executable(c_api_test c_api/c_api_main.c ${CMAKE_CURRENT_BINARY_DIR}/c_headers_all.c)
target_link_libraries(c_api_test PRIVATE mulo_RES)
set_target_properties(c_api_test PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(c_api_test PRIVATE -Wall -Wextra -pedantic -Werror)
endif()
add_test(NAME c_api_test COMMAND c_api_test)

# The shared library exports exactly the committed list of C names.
add_test(NAME exported_symbols
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIB=$<TARGET_FILE:mulo_RES>
          -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/exported_symbols.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check_exports.cmake)
