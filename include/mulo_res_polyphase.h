/* SPDX-License-Identifier: MIT */
/*
 * Table-driven polyphase engine: rising conversions through polyphase filter
 * tables chosen by rate pair, and a delegating form that wraps a
 * linear-interpolation converter for every pair the tables cannot serve.
 *
 * Counts are frames. Samples are int16 (bit width 16, wide_out 0) or int32
 * words carrying 16, 18, 20 or 24 significant bits.
 *
 * These functions take no lock. The engine keeps process-wide values (the
 * external coefficient library and its reference count), so every create and
 * free must be serialised with every other call of the engine by the caller.
 *
 * The engine-level functions are the fixed surface kept for existing callers,
 * not the place to start: new code uses the ZIR_Resampler_* calls of mulo_res.h.
 */
#ifndef MULO_RES_POLYPHASE_H
#define MULO_RES_POLYPHASE_H

#include "mulo_res_common.h"
#include "mulo_res_polyphase_tables.h"

RES_EXTERN_C_BEGIN

typedef struct NewResamplerState NewResamplerState;

/* The per-call record of polyphase processing. */
typedef struct FrameParams {
  int32_t in_samps;    /* input frames, 0..2048; even in stereo */
  int32_t in_rate;     /* requested input rate (Hz); a change reconfigures the state */
  int32_t out_rate;    /* requested output rate (Hz) */
  int32_t interleaved; /* stereo input: nonzero interleaved L,R; 0 planar (all L, then all R) */
} FrameParams;

/*
 * Makes a converter. Rising pairs with a table row, 1 or 2 channels and bit
 * width 16, 18, 20 or 24 are table-driven; everything else wraps a
 * linear-interpolation converter. wide_out nonzero sends 16-bit data through
 * the 32-bit kernels. Returns NULL only when even the linear converter could
 * not be made. Owned by the caller until RES_new_resampler_free.
 */
RES_API NewResamplerState* RES_new_resampler_create(int32_t in_rate, int32_t out_rate,
                                                    int32_t channels, int32_t bit_width,
                                                    int32_t wide_out);

/* Releases a state of either form; NULL is ignored. */
RES_API void RES_new_resampler_free(NewResamplerState* state);

/*
 * Reconfigures a table-driven state for another pair with a table row: 0
 * done (phase restarts, the newest history is kept), -1 left unchanged (no
 * row, limits exceeded, non-positive rates, NULL or a delegating state).
 */
RES_API int32_t RES_resample_config(NewResamplerState* state, int32_t in_rate, int32_t out_rate);

/* Returns a table-driven state to its just-created condition; ignores NULL and delegating states.
 */
RES_API void RES_new_resample_flush(NewResamplerState* state);

/* 0 when the state was made for exactly these values, 1 when not, RES_ERR_NULL_HANDLE for NULL. */
RES_API int32_t RES_new_resampler_check(const NewResamplerState* state, int32_t in_rate,
                                        int32_t out_rate, int32_t channels, int32_t bit_width);

/*
 * Largest number of output frames one process call with in_samps frames can
 * write, or RES_ERR_NULL_HANDLE (NULL state) or RES_ERR_INVALID_SAMPLES
 * (outside 0..2048, or odd in stereo; both printed on stderr). Also accepts a
 * Resampler2xState, whose record shares the fields read here.
 */
RES_API int32_t RES_new_resampler_get_max_output_num(const void* state, int32_t in_samps);

/*
 * Converts one block described by *params; rates other than the state's
 * reconfigure it first (a refused reconfiguration keeps the old rates).
 * `in` holds int16 samples for bit width 16, int32 words otherwise; `out`
 * receives int16 samples (bit width 16, wide_out 0) or int32 words, always
 * interleaved, and must have room for the bound above at the rates used.
 * Returns the number of output frames, or one of the RES_ERR_* codes
 * (RES_ERR_NULL_POINTER for a NULL params).
 */
RES_API int32_t RES_new_resampler_process_frame(NewResamplerState* state, const void* in, void* out,
                                                const FrameParams* params);

RES_EXTERN_C_END

#endif
