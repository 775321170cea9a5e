// SPDX-License-Identifier: MIT
// Test fixture: a libmulo_RES_ext.so that exports the ten mid array names as
// arrays of 8 values each, far shorter than the rows that read them.
#include <cstdint>

#define FIXTURE_API __attribute__((visibility("default")))
#define SHORT_ARRAY(name) FIXTURE_API extern const int16_t name[8] = {1, 2, 3, 4, 5, 6, 7, 8}

extern "C" {
SHORT_ARRAY(g_res_8_11_mid_filttab);
SHORT_ARRAY(g_res_8_22_mid_filttab);
SHORT_ARRAY(g_res_8_44_mid_filttab);
SHORT_ARRAY(g_res_11_12_mid_filttab);
SHORT_ARRAY(g_res_11_16_mid_filttab);
SHORT_ARRAY(g_res_11_24_mid_filttab);
SHORT_ARRAY(g_res_11_32_mid_filttab);
SHORT_ARRAY(g_res_11_48_mid_filttab);
SHORT_ARRAY(g_res_12_22_mid_filttab);
SHORT_ARRAY(g_res_12_44_mid_filttab);
}
