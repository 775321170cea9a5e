# SPDX-License-Identifier: MIT
list(APPEND MULO_RES_SOURCES src/api/res_api.cpp src/api/res_vqe.cpp src/api/res_routes.cpp
  src/api/res_errors.cpp src/api/res_create_ex.cpp)
