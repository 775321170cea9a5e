// SPDX-License-Identifier: MIT
/*
 * One converted stream of the GStreamer element, without GStreamer.
 *
 * Input arrives in buffers of any length; the converter takes at most
 * max_block frames per call, and some converters only multiples of a block
 * length. The stream keeps the input frames short of a whole multiple for the
 * next buffer, removes the converter's leading delay (rounded to whole output
 * frames) and releases output only up to round(frames_in * out_rate /
 * in_rate), so the output is aligned with the input. At the end the drain
 * feeds the last frames padded with silence, then silence until the delayed
 * end has come out: a whole stream gives exactly round(frames * out / in)
 * frames, the same frames the command-line tool writes for the same input.
 *
 * With a ratio adjustment the release limit follows the ratio in force,
 * piece by piece from the input frame where each adjustment took effect.
 */
#ifndef MULO_GST_STREAM_H
#define MULO_GST_STREAM_H

#include <stdint.h>

#include "mulo_res.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MuloGstStream {
  ResamplerHandle handle;
  int32_t in_rate;
  int32_t out_rate;
  int32_t channels;
  int32_t quality;
  int32_t ratio_engine; /* integer-ratio engine: exact counts per block */
  int32_t up;           /* L/M of the converter */
  int32_t down;
  int32_t granularity; /* every call's length is a multiple of this */
  int32_t block;       /* longest call: a multiple of granularity */
  int32_t bound;       /* most output frames of one call of `block` frames */
  int16_t* in;         /* block frames staged for the next call */
  int32_t in_fill;
  int16_t* out; /* one call's output, bound frames */
  int16_t* pending;
  int64_t pending_frames;
  int64_t pending_cap;
  int64_t skip;      /* leading output frames still to remove */
  int64_t in_frames; /* input frames taken since the start */
  int64_t released;  /* output frames handed out since the start */
  int32_t adjust_ppb;
  int32_t adjusted; /* an adjustment has been in force since the start */
  double target_base;
  int64_t target_seg_in;
} MuloGstStream;

/* Makes the converter (ZIR_Resampler_CreateEx) and the buffers. Returns 0, or
 * the library's reason for a refusal (RES_ERR_*); *s is then closed. */
int32_t mulo_gst_stream_open(MuloGstStream* s, int32_t in_rate, int32_t out_rate, int32_t channels,
                             int32_t quality);
void mulo_gst_stream_close(MuloGstStream* s);

/* Back to a fresh converter (ZIR_Resampler_Reset); the adjustment stays. */
int32_t mulo_gst_stream_restart(MuloGstStream* s);

/* Whether any input has been taken since the start. */
int mulo_gst_stream_started(const MuloGstStream* s);

/* ZIR_Resampler_SetRatioAdjust from the next input on: 0 or its RES_ERR_*. */
int32_t mulo_gst_stream_set_adjust(MuloGstStream* s, int32_t ppb);

/* Output frames released after `in_frames` more input frames, at most. */
int64_t mulo_gst_stream_max_output(const MuloGstStream* s, int64_t in_frames);

/* Converts `frames` frames of `in` and writes the released output to `out`
 * (room for mulo_gst_stream_max_output(s, frames) frames). Returns the frames
 * written, or a RES_ERR_* code. */
int64_t mulo_gst_stream_push(MuloGstStream* s, const int16_t* in, int64_t frames, int16_t* out);

/* Most frames mulo_gst_stream_drain writes. */
int64_t mulo_gst_stream_max_drain(const MuloGstStream* s);

/* Ends the stream: writes the rest of the aligned output to `out`. Returns
 * the frames written or a RES_ERR_* code. Restart before new input. */
int64_t mulo_gst_stream_drain(MuloGstStream* s, int16_t* out);

/* Group delay in output frames at the ratio in force, as GetInfo tells it. */
double mulo_gst_stream_delay(const MuloGstStream* s);

#ifdef __cplusplus
}
#endif

#endif
