/* SPDX-License-Identifier: MIT */
/*
 * libmulo_RES as a processing module of a voice-quality-enhancement (VQE)
 * host, and the direct entry res_create that also takes mode codes.
 *
 * The host fetches the module descriptor (g_audio_res_work_handle, or through
 * zir_vqe_resample_get_handle), then per stream calls init once, frame_process
 * for every frame and deinit once. frame_process and deinit take only a
 * context that init returned with result 0.
 *
 * Everything here ends in the internal functions of mulo_res.h, so both
 * engines are reachable this way; converters made here are ordinary
 * ResamplerHandles.
 */
#ifndef MULO_RES_VQE_H
#define MULO_RES_VQE_H

#include "mulo_res.h"

RES_EXTERN_C_BEGIN

/* Mode codes, accepted by res_create (and in ResAttr) in place of an output
 * rate. Each names one conversion of the integer-ratio engine; the output
 * rate follows from the input rate. */
#define RES_MODE_1X2 1 /* in 8000, 11025, 12000, 16000, 22050, 24000; out = in * 2 */
#define RES_MODE_2X1 2 /* in 16000, 22050, 24000, 32000, 44100, 48000; out = in / 2 */
#define RES_MODE_1X4 3 /* in 8000, 11025, 12000; out = in * 4 */
#define RES_MODE_4X1 4 /* in 32000, 44100, 48000; out = in / 4 */
#define RES_MODE_1X6 5 /* in 8000; out 48000 */
#define RES_MODE_6X1 6 /* in 48000; out 8000 */

/* Attributes the host passes to init. */
typedef struct ResAttr {
  int32_t out_rate_or_mode; /* output rate in Hz, or a mode code 1..6 */
  int32_t reserved;         /* not read by this module */
  int32_t channels;         /* 1 or 2 */
} ResAttr;

/* The context init makes and the host keeps until deinit. */
typedef struct ResVqeCtx {
  ResamplerHandle handle; /* the converter, owned by the context */
  /* Largest piece handed to one process call by frame_process: a number of
   * 16-bit values on a one-channel converter, of frames on a two-channel one.
   * A multiple of the decimation factor when the rate falls by a whole
   * factor, at most 2048. */
  int32_t chunk;
  /* Channels of the converter (1 or 2), as asked for at init; frame_process
   * counts frames by it. */
  int32_t channels;
} ResVqeCtx;

/*
 * The host's frame record, as far as this module reads it: `data` and `len`.
 * On the 32-bit target `data` is the first 32-bit word and `len` the fifth;
 * the three words between belong to the host and are not read. Nothing is
 * written into a frame record; only the samples behind an output record's
 * `data` are written.
 */
typedef struct VqeFrame {
  int16_t* data;        /* interleaved 16-bit samples */
  uint32_t reserved[3]; /* host fields, not read */
  uint32_t len;         /* length of the data in bytes (input frames only) */
} VqeFrame;

/* The three entries of the descriptor. */
typedef int32_t (*AudioWorkInitFn)(ResVqeCtx** ctx_out, int32_t in_rate, const ResAttr* attr);
typedef int32_t (*AudioWorkFrameProcessFn)(ResVqeCtx* ctx, const VqeFrame* in_frame,
                                           const VqeFrame* out_frame);
typedef int32_t (*AudioWorkDeinitFn)(ResVqeCtx* ctx);

/* The module descriptor: a name and the entries, the last one empty. On the
 * 32-bit target the entries follow the 28-byte name directly. */
typedef struct AudioWorkHandle {
  char name[28]; /* "RES", zero bytes to the end */
  AudioWorkInitFn init;
  AudioWorkFrameProcessFn frame_process;
  AudioWorkDeinitFn deinit;
  void (*reserved)(void); /* always NULL */
} AudioWorkHandle;

/* The descriptor of this module: "RES", zir_resampler_init,
 * zir_resampler_frame_process, zir_resampler_deinit, NULL. */
RES_API extern const AudioWorkHandle g_audio_res_work_handle;

/* Both return &g_audio_res_work_handle; they are one function under two names. */
RES_API const AudioWorkHandle* zir_vqe_resample_get_handle(void);
RES_API const AudioWorkHandle* ZIR_VQE_RESAMPLE_GetHandle(void);

/*
 * Makes a converter from in_rate to attr->out_rate_or_mode (an output rate or
 * a mode code) with attr->channels channels, through res_create. Returns 0
 * and sets *ctx_out to the new context, or -1: when res_create refuses (it
 * prints why) or fails, *ctx_out is set to NULL; when the context cannot be
 * allocated, or ctx_out or attr is NULL, *ctx_out is left as it was.
 */
RES_API int32_t zir_resampler_init(ResVqeCtx** ctx_out, int32_t in_rate, const ResAttr* attr);

/*
 * Converts one host frame: in_frame->len bytes from in_frame->data into
 * out_frame->data, cut into pieces of at most ctx->chunk (see ResVqeCtx), each
 * converted by one process call; the converter's history joins the pieces and
 * the frames into one stream. A one-channel converter takes len / 2 values
 * (an odd last byte is ignored), a two-channel one len / 4 frames (a partial
 * last frame is ignored). out_frame->data must have room for the output of
 * every piece (see ZIR_Resampler_GetMaxOutputNum).
 * Returns the total number of output values (frames, for two channels)
 * written. A piece whose process call returns an error code adds nothing and
 * does not move the output. An empty ctx, frame record or data pointer gives 0.
 */
RES_API int32_t zir_resampler_frame_process(ResVqeCtx* ctx, const VqeFrame* in_frame,
                                            const VqeFrame* out_frame);

/* Releases the context and its converter, without taking the library's mutex:
 * no other call of the library may run at the same time. NULL is ignored.
 * Always returns 0. */
RES_API int32_t zir_resampler_deinit(ResVqeCtx* ctx);

/*
 * Makes a converter. out_rate is an output rate in Hz (8000, 11025, 12000,
 * 16000, 22050, 24000, 32000, 44100, 48000) or a mode code 1..6 (see
 * RES_MODE_*). Every refused argument prints two lines on standard error and
 * gives NULL; a converter that cannot be made (memory) gives NULL silently.
 */
RES_API ResamplerHandle res_create(int32_t in_rate, int32_t out_rate, int32_t channels);

/*
 * Thin wrappers: each passes its arguments on unchanged to
 * zir_resample_process and returns its result. The ratio in a name is neither
 * checked nor used: each converts with whatever converter the handle is.
 */
RES_API int32_t resampler_mono1x2_process(ResamplerHandle handle, const int16_t* in,
                                          uint32_t in_samps, int16_t* out);
RES_API int32_t resampler_mono2x1_process(ResamplerHandle handle, const int16_t* in,
                                          uint32_t in_samps, int16_t* out);
RES_API int32_t resampler_mono1x4_process(ResamplerHandle handle, const int16_t* in,
                                          uint32_t in_samps, int16_t* out);
RES_API int32_t resampler_mono4x1_process(ResamplerHandle handle, const int16_t* in,
                                          uint32_t in_samps, int16_t* out);
RES_API int32_t resampler_mono1x6_process(ResamplerHandle handle, const int16_t* in,
                                          uint32_t in_samps, int16_t* out);
RES_API int32_t resampler_mono6x1_process(ResamplerHandle handle, const int16_t* in,
                                          uint32_t in_samps, int16_t* out);
RES_API int32_t resampler_frame_process(ResamplerHandle handle, const int16_t* in,
                                        uint32_t in_samps, int16_t* out);

/* zir_resample_get_max_output_num(handle, in_samps). */
RES_API int32_t resampler_get_max_output_num(ResamplerHandle handle, uint32_t in_samps);

/* Releases a converter without taking the mutex (zir_resampler_free); NULL is
 * ignored. */
RES_API void resampler_free(ResamplerHandle handle);

/* Does nothing: the converter's history is not reset. A fresh history takes a
 * new converter. */
RES_API void resample_flush(ResamplerHandle handle);

RES_EXTERN_C_END

#endif
