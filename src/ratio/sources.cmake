list(APPEND MULO_RES_SOURCES
  src/ratio/ratio_engine.cpp
  src/ratio/ratio_coefs.cpp
  src/ratio/ratio_kernels_x2.cpp
  src/ratio/ratio_kernels_x4.cpp
  src/ratio/ratio_kernels_x6.cpp)
