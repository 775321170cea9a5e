/* SPDX-License-Identifier: MIT */
/*
 * Linear-interpolation converter (the polyphase engine's fallback) and the
 * volume routine.
 *
 * Counts are frames; samples are interleaved. Bit width 16 selects int16
 * samples, every other value int32 sample words. No lock is taken: a state
 * must not be used by two calls at once.
 *
 * The engine-level functions are the fixed surface kept for existing callers,
 * not the place to start: new code uses the ZIR_Resampler_* calls of mulo_res.h.
 */
#ifndef MULO_RES_LINEAR_H
#define MULO_RES_LINEAR_H

#include "mulo_res_common.h"

RES_EXTERN_C_BEGIN

typedef struct LinearSrcState LinearSrcState;

/*
 * Makes a converter; *handle_out is set to it, or left NULL when a rate lies
 * outside 1..192000, channels lies outside 1..10, or memory runs out. Owned by
 * the caller until RES_linear_src_destroy. Phase and last frame start at zero,
 * so the first output lies on a zero frame.
 */
RES_API void RES_linear_src_create(LinearSrcState** handle_out, int32_t in_rate, int32_t out_rate,
                                   int32_t bit_width, int32_t channels);

/* Releases a converter; NULL is ignored. */
RES_API void RES_linear_src_destroy(LinearSrcState* handle);

/*
 * Largest number of output frames RES_linear_src_process_frame can write for
 * in_samps input frames, whatever the phase (in_samps when the rates are
 * equal; 0 for a negative count); -1 and a message on standard error for NULL.
 */
RES_API int32_t RES_linear_src_get_max_output_num(const LinearSrcState* handle, int32_t in_samps);

/* 0 when the converter was made for exactly these values, 1 otherwise (also for NULL). */
RES_API int32_t RES_linear_src_check_update(const LinearSrcState* handle, int32_t in_rate,
                                            int32_t out_rate, int32_t bit_width, int32_t channels);

/*
 * Reconfigures for new values, clearing phase and last frame. No change when
 * the values are the ones the converter has (phase and history carry on), nor
 * when create would refuse them, nor for NULL.
 */
RES_API void RES_linear_src_update_change(LinearSrcState* handle, int32_t in_rate, int32_t out_rate,
                                          int32_t bit_width, int32_t channels);

/* 1 when the converter changes the rate (or has a pending change), else 0 (also for NULL). */
RES_API int32_t RES_linear_src_check_do_src(const LinearSrcState* handle);

/*
 * Converts in_samps frames from `in` into `out` (int16 samples for bit width
 * 16, otherwise int32 words whose result carries the 16-bit value in its upper
 * half). Equal rates copy the block unchanged. `in` must hold in_samps
 * frames and `out` must have room for RES_linear_src_get_max_output_num(handle,
 * in_samps) frames. Returns the number of output frames; 0, reading and writing
 * nothing, for in_samps <= 0 or a NULL handle, `in` or `out`.
 */
RES_API int32_t RES_linear_src_process_frame(LinearSrcState* handle, const void* in, void* out,
                                             int32_t in_samps);

/*
 * Scales count_a * count_b samples of `data` in place by the signed Q15 gain
 * in the low 16 bits of `gain` (int16 samples when bit_width is 16, int32
 * words otherwise): x becomes 2 * floor(x * g / 65536), so every result is
 * even. No saturation: the most negative sample times -1.0 wraps to the most
 * negative value. A product below 1 or above 2^31 - 1 (the exact product,
 * not a wrapped one) or a NULL `data` leaves everything untouched. Touches only `data`; takes no
 * lock.
 */
RES_API void RES_volume_process_frame(void* data, int32_t count_a, int32_t bit_width,
                                      int32_t count_b, int32_t gain);

RES_EXTERN_C_END

#endif
