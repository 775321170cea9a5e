/* SPDX-License-Identifier: MIT */
/*
 * Constant filter tables of the polyphase engine (declared here, defined in
 * src/polyphase/tables/) and the mid-quality coefficient pointers filled from
 * the external library libmulo_RES_ext.so.
 */
#ifndef MULO_RES_POLYPHASE_TABLES_H
#define MULO_RES_POLYPHASE_TABLES_H

#include "mulo_res_common.h"

RES_EXTERN_C_BEGIN

/*
 * Phase-step tables (one uint32 per phase: bits 0-7 twice the input frames to
 * advance, bits 8-19 the next mirror row, bits 20-31 the next phase) and
 * coefficient tables (rows of Q15 coefficients, nearest input frame first).
 */
RES_API extern const uint32_t RES_g_res_8_11_good_nextphasetab[441];
RES_API extern const int16_t RES_g_res_8_11_good_filttab[7056];
RES_API extern const uint32_t RES_g_res_8_12_good_nextphasetab[3];
RES_API extern const int16_t RES_g_res_8_12_good_filttab[48];
RES_API extern const uint32_t RES_g_res_8_16_good_nextphasetab[2];
RES_API extern const int16_t RES_g_res_8_16_good_filttab[32];
RES_API extern const uint32_t RES_g_res_8_22_good_nextphasetab[441];
RES_API extern const uint32_t RES_g_res_8_24_good_nextphasetab[3];
RES_API extern const int16_t RES_g_res_8_24_good_filttab[48];
RES_API extern const uint32_t RES_g_res_8_32_good_nextphasetab[4];
RES_API extern const int16_t RES_g_res_8_32_good_filttab[64];
RES_API extern const uint32_t RES_g_res_8_44_good_nextphasetab[441];
RES_API extern const uint32_t RES_g_res_8_48_good_nextphasetab[6];
RES_API extern const int16_t RES_g_res_8_48_good_filttab[96];
RES_API extern const uint32_t RES_g_res_11_12_good_nextphasetab[160];
RES_API extern const int16_t RES_g_res_11_12_good_filttab[2560];
RES_API extern const uint32_t RES_g_res_11_16_good_nextphasetab[640];
RES_API extern const uint32_t RES_g_res_11_24_good_nextphasetab[320];
RES_API extern const uint32_t RES_g_res_11_32_good_nextphasetab[1280];
RES_API extern const uint32_t RES_g_res_11_48_good_nextphasetab[640];
RES_API extern const uint32_t RES_g_res_12_16_good_nextphasetab[4];
RES_API extern const int16_t RES_g_res_12_16_good_filttab[64];
RES_API extern const uint32_t RES_g_res_12_22_good_nextphasetab[147];
RES_API extern const uint32_t RES_g_res_12_32_good_nextphasetab[8];
RES_API extern const int16_t RES_g_res_12_32_good_filttab[128];
RES_API extern const uint32_t RES_g_res_12_44_good_nextphasetab[147];
RES_API extern const uint32_t RES_g_res_48_48_nextphasetab[1];
RES_API extern const int16_t RES_g_res_48_48_good_filttab[512];

/*
 * Mid-quality coefficient tables, 8 taps per row, looked up in
 * libmulo_RES_ext.so when a polyphase converter is created; NULL until the
 * library has been found.
 */
RES_API extern const int16_t* g_res_8_11_mid_filttab;  /* 441 rows x 8 */
RES_API extern const int16_t* g_res_8_22_mid_filttab;  /* 441 rows x 8 */
RES_API extern const int16_t* g_res_8_44_mid_filttab;  /* 441 rows x 8 */
RES_API extern const int16_t* g_res_11_12_mid_filttab; /* 160 rows x 8 */
RES_API extern const int16_t* g_res_11_16_mid_filttab; /* 640 rows x 8 */
RES_API extern const int16_t* g_res_11_24_mid_filttab; /* 320 rows x 8 */
RES_API extern const int16_t* g_res_11_32_mid_filttab; /* 1280 rows x 8 */
RES_API extern const int16_t* g_res_11_48_mid_filttab; /* 640 rows x 8 */
RES_API extern const int16_t* g_res_12_22_mid_filttab; /* 147 rows x 8 */
RES_API extern const int16_t* g_res_12_44_mid_filttab; /* 147 rows x 8 */

RES_EXTERN_C_END

#endif
