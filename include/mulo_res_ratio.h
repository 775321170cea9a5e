/* SPDX-License-Identifier: MIT */
/*
 * Integer-ratio engine: 16-bit FIR conversion by 1:1, 1:2, 2:1, 1:4, 4:1, 1:6
 * and 6:1, mono or interleaved stereo.
 *
 * All counts are frames. Every refusal or failure is reported as a result of 0.
 * These functions take no lock: a state must not be used by two calls at once.
 *
 * The engine-level functions are the fixed surface kept for existing callers,
 * not the place to start: new code uses the ZIR_Resampler_* calls of mulo_res.h.
 */
#ifndef MULO_RES_RATIO_H
#define MULO_RES_RATIO_H

#include "mulo_res_common.h"

RES_EXTERN_C_BEGIN

/* RatioMode values. */
#define RES_RATIO_1X1 0 /* copy */
#define RES_RATIO_1X2 1 /* rate x2 */
#define RES_RATIO_2X1 2 /* rate /2 */
#define RES_RATIO_1X4 3 /* rate x4 */
#define RES_RATIO_4X1 4 /* rate /4 */
#define RES_RATIO_1X6 5 /* rate x6 */
#define RES_RATIO_6X1 6 /* rate /6 */

typedef struct Resampler2xState Resampler2xState;

/*
 * Makes a state for `mode` (0..6) and 1 or 2 channels; the rates are kept for
 * the bound functions only and are not checked against the mode. Returns NULL
 * for another channel count or mode, or when memory runs out. Owned by the
 * caller until RES_resampler2x_free.
 */
RES_API Resampler2xState* RES_resampler2x_create(int32_t in_rate, int32_t out_rate, int32_t mode,
                                                 int32_t channels);

/* Releases a state; NULL is ignored. */
RES_API void RES_resampler2x_free(Resampler2xState* state);

/* Clears the filter history: the state then behaves as if newly created. */
RES_API void RES_resample2x_flush(Resampler2xState* state);

/* floor(out_rate * (in_samps + channels - 1) / in_rate) + 1, in double precision. */
RES_API int32_t RES_resampler2x_get_max_output_num(const Resampler2xState* state, int32_t in_samps);

/* floor(in_rate * (out_samps + channels - 1) / out_rate), in double precision. */
RES_API int32_t RES_resampler2x_get_min_input_num(const Resampler2xState* state, int32_t out_samps);

/*
 * Converts one block of in_samps frames (0..2048) from `in` into `out`, which
 * must hold the frames the mode writes: in_samps * R for a rise by R; for a
 * fall by D, the output frames whose grid point (every D-th input frame of the
 * stream) lies in the block, which is in_samps / D rounded down or up, so
 * blocks of any length join without losing samples. Stereo decimators accept
 * only multiples of D. Returns the number of output frames, or 0 when the
 * block is empty, refused, or a history move failed (printed on stderr).
 */
RES_API int32_t RES_resampler2x_process(Resampler2xState* state, const int16_t* in,
                                        int32_t in_samps, int16_t* out);

RES_EXTERN_C_END

#endif
