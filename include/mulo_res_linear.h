/*
 * Linear-interpolation converter (the polyphase engine's fallback) and the
 * volume routine.
 *
 * Counts are frames; samples are interleaved. Bit width 16 selects int16
 * samples, every other value int32 sample words. No lock is taken: a state
 * must not be used by two calls at once.
 */
#ifndef MULO_RES_LINEAR_H
#define MULO_RES_LINEAR_H

#include "mulo_res_common.h"

RES_EXTERN_C_BEGIN

typedef struct LinearSrcState LinearSrcState;

/*
 * Makes a converter; *handle_out is set to it, or left NULL when a rate lies
 * outside 1..192000 or memory runs out. Owned by the caller until
 * RES_linear_src_destroy.
 */
RES_API void RES_linear_src_create(LinearSrcState** handle_out, int32_t in_rate, int32_t out_rate,
                                   int32_t bit_width, int32_t channels);

/* Releases a converter; NULL is ignored. */
RES_API void RES_linear_src_destroy(LinearSrcState* handle);

/* Largest number of output frames for in_samps input frames; -1 (and a message) for NULL. */
RES_API int32_t RES_linear_src_get_max_output_num(const LinearSrcState* handle, int32_t in_samps);

/* 0 when the converter was made for exactly these values, 1 otherwise. */
RES_API int32_t RES_linear_src_check_update(const LinearSrcState* handle, int32_t in_rate,
                                            int32_t out_rate, int32_t bit_width, int32_t channels);

/* Reconfigures for new values (clearing phase and history); no change when they are the same. */
RES_API void RES_linear_src_update_change(LinearSrcState* handle, int32_t in_rate, int32_t out_rate,
                                          int32_t bit_width, int32_t channels);

/* 1 when the converter changes the rate (or has a pending change), else 0. */
RES_API int32_t RES_linear_src_check_do_src(const LinearSrcState* handle);

/*
 * Converts in_samps frames from `in` into `out` (int16 or int32 values by the
 * bit width). Nothing is validated: `out` must have room for
 * RES_linear_src_get_max_output_num(handle, in_samps) frames. Returns the
 * number of output frames.
 */
RES_API int32_t RES_linear_src_process_frame(LinearSrcState* handle, const void* in, void* out,
                                             int32_t in_samps);

/*
 * Scales count_a * count_b samples of `data` in place by the signed Q15 gain
 * in the low 16 bits of `gain` (int16 samples when bit_width is 16, int32
 * words otherwise). No saturation. Touches only `data`; takes no lock.
 */
RES_API void RES_volume_process_frame(void* data, int32_t count_a, int32_t bit_width,
                                      int32_t count_b, int32_t gain);

RES_EXTERN_C_END

#endif
