/* SPDX-License-Identifier: MIT */
/*
 * libmulo_RES: fixed-point sample-rate conversion of 16-bit PCM.
 *
 * ZIR_Resampler_Create: input 8000, 11025, 12000, 16000, 22050, 24000, 32000,
 * 44100, 48000 or 64000 Hz; output the same list without 64000; channels 1
 * (mono) or 2 (stereo, interleaved left, right). ZIR_Resampler_CreateEx at
 * ZIR_QUALITY_MEDIUM or ZIR_QUALITY_HIGH: rates of 8000..192000 Hz, 1 to 8
 * interleaved channels. All counts are frames: one frame is one sample of
 * every channel, so a stereo block of n frames holds 2n int16 values.
 *
 * Thread safety: every function may be called from any thread. Calls on the
 * converters of ZIR_Resampler_Create (and of ZIR_Resampler_CreateEx at
 * ZIR_QUALITY_DEFAULT) are serialised on one process-wide mutex, so no two of
 * them ever run at the same time. Converters of ZIR_Resampler_CreateEx at
 * ZIR_QUALITY_MEDIUM and ZIR_QUALITY_HIGH take no process-wide mutex: each
 * runs in parallel with every other converter (their shared tables have a
 * lock of their own, held only while one is made or destroyed), and a
 * default converter and one of these never wait for each other.
 *
 * A single converter belongs to one stream, used by one thread at a time in
 * order. Calling one converter from two threads at the same time is the
 * caller's error. The two calls then run one after the other (a default
 * converter's on the process-wide mutex, a MEDIUM or HIGH converter's on a
 * guard of its own, which costs one atomic operation when uncontended):
 * memory stays sound and each call does exactly what it does alone, but
 * which block comes first in the stream is left to chance.
 * ZIR_Resampler_Destroy must not overlap any other call on the same
 * converter.
 */
#ifndef MULO_RES_H
#define MULO_RES_H

#include "mulo_res_common.h"

RES_EXTERN_C_BEGIN

/* A converter. Owned by the caller from create to destroy. */
typedef void* ResamplerHandle;

/*
 * Makes a converter for one rate pair and channel count. Returns NULL (and
 * prints nothing) when a rate or the channel count is not accepted, or when
 * memory runs out. Equal rates and the ratios 1:2, 2:1, 1:4, 4:1, 1:6, 6:1 of
 * the standard rates use the integer-ratio engine; every other pair the
 * polyphase engine.
 */
RES_API ResamplerHandle ZIR_Resampler_Create(int32_t in_rate, int32_t out_rate, int32_t channels);

/*
 * Converts one block. `in` holds in_samps frames (in_samps * channels values),
 * 0 <= in_samps <= 2048; `out` must have room for
 * ZIR_Resampler_GetMaxOutputNum(handle, in_samps) frames. Consecutive blocks
 * form one continuous stream (the filter history is kept in the converter).
 * Returns the number of output frames written, or
 *   RES_ERR_NULL_POINTER    handle, in or out is NULL (checked first),
 *   RES_ERR_INVALID_SAMPLES in_samps above 2048,
 * or the polyphase engine's own code. An integer-ratio converter returns 0 for
 * a block it refuses (a stereo decimator by D takes only multiples of D); a
 * stereo polyphase converter refuses odd lengths (RES_ERR_INVALID_SAMPLES).
 * Every other converter takes any length, the stereo equal-rate copy and the
 * stereo 1:2, 1:4 and 1:6 converters too, although their GetMaxOutputNum
 * refuses odd lengths: size an odd block with the bound of the next even
 * length. ZirResamplerInfo.process_block_multiple tells the multiple.
 *
 * out may be the same buffer as in (with room for the output): every
 * converter then gives the stream it gives with separate buffers, except a
 * linear-interpolation one (ZIR_ENGINE_LINEAR), whose outputs can overwrite
 * input frames it has still to read; give it separate buffers. Buffers that
 * overlap in any other way are not allowed.
 */
RES_API int32_t ZIR_Resampler_Process(ResamplerHandle handle, const int16_t* in, uint32_t in_samps,
                                      int16_t* out);

/*
 * Upper bound of the frames one process call with in_samps frames writes, or
 * RES_ERR_INVALID_SAMPLES (in_samps above 2048, or odd on a stereo converter
 * of engine ZIR_ENGINE_COPY, ZIR_ENGINE_RATIO or ZIR_ENGINE_POLYPHASE, also
 * where process takes odd blocks: see ZIR_Resampler_Process) or
 * RES_ERR_NULL_HANDLE (handle is NULL).
 */
RES_API int32_t ZIR_Resampler_GetMaxOutputNum(ResamplerHandle handle, uint32_t in_samps);

/* Releases a converter; NULL is ignored. The handle must not be used again. */
RES_API void ZIR_Resampler_Destroy(ResamplerHandle handle);

/*
 * What a converter is, as ZIR_Resampler_GetInfo tells it. The caller sets
 * struct_size to the size of the record it passes (sizeof(ZirResamplerInfo)
 * of its own build); the library fills only the fields that fit, so the
 * record can grow at its end. Text fields are one line each, NUL-terminated.
 */
typedef struct ZirResamplerInfo {
  uint32_t struct_size;
  int32_t in_rate;   /* Hz */
  int32_t out_rate;  /* Hz */
  int32_t channels;  /* 1 or 2; 1 to 8 at ZIR_QUALITY_MEDIUM and HIGH */
  int32_t engine_id; /* ZIR_ENGINE_* */
  char engine[64];   /* engine name, e.g. "integer-ratio 1x2 (RatioMode 1)" */
  char route[128];   /* the row or table that serves the pair */
  char filter[96];   /* one-line filter description */
  int32_t taps;      /* filter coefficients that form one output value */
  int32_t up;        /* L: output frames per M input frames (1 for a copy) */
  int32_t down;      /* M */
  int32_t delay_num; /* group delay in output frames: delay_num / delay_den, lowest terms */
  int32_t delay_den;
  int32_t block_multiple;   /* GetMaxOutputNum takes multiples of this many frames (1: any) */
  int32_t max_block;        /* largest block of one process call, in frames */
  uint32_t reserved[2];     /* 0 */
  uint64_t allocated_bytes; /* memory the converter holds */
  /* The ratio in force (ZIR_Resampler_SetRatioAdjust): output frames per
   * input frame = ratio_num / ratio_den = (out_rate / in_rate) (1 + adjust_ppb
   * 10^-9), reduced; the nominal ratio when the converter has no adjustment. */
  int32_t adjust_ppb;
  uint32_t reserved2; /* 0 */
  int64_t ratio_num;
  int64_t ratio_den;
  /* Stream position of the next output, in input frames after the first frame
   * of the next block (negative: inside the history): position_num /
   * position_den. 0 / 1 for converters that do not report it. */
  int64_t position_num;
  int64_t position_den;
  /* Group delay in output frames at the ratio in force: adj_delay_num / adj_delay_den. */
  int64_t adj_delay_num;
  int64_t adj_delay_den;
  /* Every block ZIR_Resampler_Process converts is a multiple of this many
   * frames (1: any length). It differs from block_multiple, the multiple of
   * GetMaxOutputNum and GetMinInputNum, on the stereo equal-rate copy and the
   * stereo 1:2, 1:4 and 1:6 converters: they convert any length, while their
   * bound refuses odd ones (a caller sizes an odd block of n frames with the
   * bound of n + 1). */
  int32_t process_block_multiple;
  uint32_t reserved3; /* 0 */
} ZirResamplerInfo;

/* ZirResamplerInfo.engine_id values. */
#define ZIR_ENGINE_COPY 1      /* equal rates, integer-ratio engine's copy */
#define ZIR_ENGINE_RATIO 2     /* integer-ratio FIR filters */
#define ZIR_ENGINE_POLYPHASE 3 /* table-driven polyphase filters */
#define ZIR_ENGINE_LINEAR 4    /* linear interpolation */
#define ZIR_ENGINE_HQ 5        /* high-quality engine (ZIR_QUALITY_MEDIUM, ZIR_QUALITY_HIGH) */

/*
 * Describes the converter into *info (see ZirResamplerInfo). block_multiple
 * is the multiple of the lengths GetMaxOutputNum takes and GetMinInputNum
 * returns; process_block_multiple the one of the lengths Process converts.
 * They differ only on the stereo equal-rate copy and the stereo 1:2, 1:4 and
 * 1:6 converters (2 and 1): size an odd block with the bound of the next even
 * length. Returns 0, or
 * RES_ERR_NULL_HANDLE (handle NULL), RES_ERR_NULL_POINTER (info NULL),
 * RES_ERR_INVALID_ARG (struct_size below 4).
 */
RES_API int32_t ZIR_Resampler_GetInfo(ResamplerHandle handle, ZirResamplerInfo* info);

/*
 * Returns the converter to its state right after create (history, output
 * grid position, phase): from here it gives exactly a fresh converter's
 * output. Returns 0 or RES_ERR_NULL_HANDLE.
 */
RES_API int32_t ZIR_Resampler_Reset(ResamplerHandle handle);

/*
 * The fewest input frames whose conversion, from the converter's present
 * state, yields at least out_frames output frames; always a length the
 * converter accepts (a multiple of the block multiple). May exceed 2048, in
 * which case the frames go in several process calls. Returns that count, or
 * RES_ERR_NULL_HANDLE, or RES_ERR_INVALID_SAMPLES when the count would not
 * fit an int32.
 */
RES_API int32_t ZIR_Resampler_GetMinInputNum(ResamplerHandle handle, uint32_t out_frames);

/*
 * A static one-line text for a result: "no error" for 0 and every
 * non-negative count, the code's own text for every RES_ERR_* code, and
 * "unknown error" for any other negative value.
 */
RES_API const char* ZIR_Resampler_StrError(int32_t code);

/*
 * Sends the library's diagnostic lines (each one line, ending in a line
 * feed) to fn(user, line) instead of standard error; fn NULL restores
 * standard error. The handler may be called from any thread that calls the
 * library, one line at a time; it must not call back into the library.
 * Setting and reading the handler are safe at any time from any thread: a
 * line goes wholly to the handler in force before or after the change.
 */
RES_API void ZIR_Resampler_SetLogHandler(void (*fn)(void* user, const char* line), void* user);

/*
 * The handler and user pointer in force, as the last SetLogHandler left them
 * (both NULL while lines go to standard error), read together. Either
 * pointer may be NULL when the caller does not want that value. A module that
 * sets its own handler for a while can give the previous one back with it.
 */
RES_API void ZIR_Resampler_GetLogHandler(void (**fn)(void* user, const char* line), void** user);

/* Quality levels of ZIR_Resampler_CreateEx. */
#define ZIR_QUALITY_DEFAULT 0 /* exactly ZIR_Resampler_Create */
#define ZIR_QUALITY_MEDIUM 1  /* high-quality engine: 70 dB rejection, 0.40..0.60 transition */
#define ZIR_QUALITY_HIGH 2    /* high-quality engine: 90 dB rejection, 0.45..0.55 transition */

/*
 * Makes a converter at a quality level. ZIR_QUALITY_DEFAULT gives exactly
 * what ZIR_Resampler_Create gives. ZIR_QUALITY_MEDIUM and ZIR_QUALITY_HIGH
 * make a linear-phase anti-aliasing converter for any two rates of
 * 8000..192000 Hz whose reduced ratio L/M has at most 4096 phases (every
 * pair of 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000,
 * 64000, 88200, 96000, 176400, 192000 Hz), 1 to 8 interleaved channels,
 * blocks of any length from 0 to 2048 frames. Transition bands are given as
 * fractions of the lower of the two rates.
 *
 * Returns NULL, prints nothing and allocates nothing on a refusal, with the
 * reason in *err (err may be NULL): RES_ERR_UNSUPPORTED_RATE,
 * RES_ERR_UNSUPPORTED_RATIO, RES_ERR_INVALID_CHANNELS,
 * RES_ERR_INVALID_QUALITY or RES_ERR_OUT_OF_MEMORY; 0 on success.
 */
RES_API ResamplerHandle ZIR_Resampler_CreateEx(int32_t in_rate, int32_t out_rate, int32_t channels,
                                               int32_t quality, int32_t* err);

/*
 * Moves the ratio of a MEDIUM or HIGH converter by ppb parts per billion:
 * from the next process call it writes (out_rate / in_rate) (1 + ppb 10^-9)
 * output frames per input frame on average, for clock-drift compensation.
 * The stream stays continuous (the output position does not jump; only its
 * step changes), so the adjustment may change before every block. 0 returns
 * to the exact nominal ratio; ZIR_Resampler_Reset also does. Nothing is
 * allocated and no table is rebuilt. GetMaxOutputNum and GetMinInputNum
 * follow the ratio in force. Returns 0, or RES_ERR_NULL_HANDLE,
 * RES_ERR_INVALID_ARG (|ppb| above ZIR_RATIO_ADJUST_MAX_PPB) or
 * RES_ERR_NOT_ADJUSTABLE (a converter of ZIR_QUALITY_DEFAULT); on a refusal
 * nothing changes.
 */
#define ZIR_RATIO_ADJUST_MAX_PPB 10000000
RES_API int32_t ZIR_Resampler_SetRatioAdjust(ResamplerHandle handle, int32_t ppb);

RES_EXTERN_C_END

/* The lower-case twins kept for existing callers. */
#include "mulo_res_compat.h"

#endif
