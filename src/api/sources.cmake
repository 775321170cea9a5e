# SPDX-License-Identifier: MIT
mulo_res_sources(src/api res_api.cpp res_vqe.cpp res_routes.cpp res_errors.cpp res_create_ex.cpp)
