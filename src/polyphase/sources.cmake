# Sources of src/polyphase.
list(APPEND MULO_RES_SOURCES src/polyphase/poly_bound.cpp)
list(APPEND MULO_RES_SOURCES src/polyphase/poly_pending.cpp)
include(src/polyphase/tables/sources.cmake)
