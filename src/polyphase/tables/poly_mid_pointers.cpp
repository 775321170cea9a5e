// SPDX-License-Identifier: MIT
// The ten mid-quality coefficient pointers. They stay empty until a polyphase
// creation finds libmulo_RES_ext.so and looks the arrays of the same names up
// in it; the mid rows of the rate table then take their addresses.
#include "mulo_res_polyphase_tables.h"

const int16_t* g_res_8_11_mid_filttab = nullptr;
const int16_t* g_res_8_22_mid_filttab = nullptr;
const int16_t* g_res_8_44_mid_filttab = nullptr;
const int16_t* g_res_11_12_mid_filttab = nullptr;
const int16_t* g_res_11_16_mid_filttab = nullptr;
const int16_t* g_res_11_24_mid_filttab = nullptr;
const int16_t* g_res_11_32_mid_filttab = nullptr;
const int16_t* g_res_11_48_mid_filttab = nullptr;
const int16_t* g_res_12_22_mid_filttab = nullptr;
const int16_t* g_res_12_44_mid_filttab = nullptr;
