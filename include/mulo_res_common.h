/* SPDX-License-Identifier: MIT */
/*
 * Definitions shared by all public headers of libmulo_RES.
 */
#ifndef MULO_RES_COMMON_H
#define MULO_RES_COMMON_H

#include <stdint.h>

#if defined(MULO_RES_BUILDING) && defined(__GNUC__)
#define RES_API __attribute__((visibility("default")))
#else
#define RES_API
#endif

#ifdef __cplusplus
#define RES_EXTERN_C_BEGIN extern "C" {
#define RES_EXTERN_C_END }
#else
#define RES_EXTERN_C_BEGIN
#define RES_EXTERN_C_END
#endif

/* Error codes (int32; negative when read as signed). */
#define RES_ERR_NULL_HANDLE ((int32_t)0x80000001u)       /* NULL handle or empty state */
#define RES_ERR_NULL_BUFFER ((int32_t)0x80000002u)       /* NULL input or output buffer */
#define RES_ERR_INVALID_SAMPLES ((int32_t)0x80000003u)   /* > 2048, negative, or odd in stereo */
#define RES_ERR_INVALID_CHANNELS ((int32_t)0x80000005u)  /* channels not 1..2 (1..8 MEDIUM/HIGH) */
#define RES_ERR_INVALID_BIT_WIDTH ((int32_t)0x80000006u) /* bit width not 16, 18, 20, 24 */
#define RES_ERR_PROCESS_FAIL ((int32_t)0x80000008u)      /* output bound failed in processing */
#define RES_ERR_NULL_POINTER ((int32_t)0x80000009u) /* empty handle/in/out at the public call */
#define RES_ERR_INVALID_ARG ((int32_t)0x8000000Au)  /* an argument outside its range */
/* Refusals of ZIR_Resampler_CreateEx. */
#define RES_ERR_UNSUPPORTED_RATE ((int32_t)0x80000011u)  /* a rate the quality does not serve */
#define RES_ERR_UNSUPPORTED_RATIO ((int32_t)0x80000012u) /* ratio needs too large a table */
#define RES_ERR_INVALID_QUALITY ((int32_t)0x80000013u)   /* quality not ZIR_QUALITY_* */
#define RES_ERR_OUT_OF_MEMORY ((int32_t)0x80000014u)     /* memory ran out */
/* Refusal of ZIR_Resampler_SetRatioAdjust. */
#define RES_ERR_NOT_ADJUSTABLE ((int32_t)0x80000015u) /* converter has no adjustable ratio */

/* Largest block, in frames, accepted by every process call. */
#define RES_MAX_BLOCK_FRAMES 2048

#endif
