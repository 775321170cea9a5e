// SPDX-License-Identifier: MIT
/*
 * Period-to-period conversion for the ALSA rate module.
 *
 * ALSA's rate plugin hands the converter one client period and wants exactly
 * one device period back, every time. The library's converters produce a
 * count that varies by a frame from block to block (and a stereo default
 * converter needs its blocks in multiples of a few frames), so the queue
 * keeps a small output FIFO primed with `delay` frames of silence and a carry
 * of input frames shorter than one block multiple:
 *
 *   - every call feeds the carry plus the new input (whole multiples only)
 *     to the converter, appends its output to the FIFO and takes exactly the
 *     requested number of frames from the FIFO's front;
 *   - a converter never falls behind n * out_rate / in_rate output frames for
 *     n input frames fed (every engine writes ceil-like counts; the queue
 *     tests check it for every default pair and for pairs of both quality
 *     levels), and the carry holds fewer than
 *     `multiple` frames, so `delay` = ceil((multiple - 1) * out_rate /
 *     in_rate) keeps the FIFO from running dry when the periods are in the
 *     exact rate ratio (0 wherever any block length works). The device
 *     stream is then the library's stream for the same input, preceded by
 *     `delay` frames of silence, for as long as it runs; the FIFO never holds
 *     more than delay + 1 frames after a call.
 *   - periods that are not in the exact rate ratio (the client and device
 *     period times differ by a fraction of a frame) would make the FIFO grow
 *     or shrink by that fraction on every call. alsa-lib's timing follows the
 *     periods, so the client really runs at in_rate * out_period * in_rate /
 *     (in_period * out_rate). The medium and high qualities take such a pair
 *     (in_period * m -> out_period * m Hz, m chosen to keep the device rate
 *     near out_rate) whenever its ratio has few enough phases, and the queue
 *     then stays exact. Where that ratio has too many phases, they convert
 *     the nominal pair with its ratio moved by the period error
 *     (ZIR_Resampler_SetRatioAdjust, within half a ppb), which leaves the
 *     FIFO a drift of about one frame in 10^9. The default routes cannot be
 *     adjusted: the queue converts the nominal pair and stays bounded by
 *     slipping single frames. It repeats the last frame when the FIFO runs
 *     dry and drops frames when it holds more than delay + 1 after a call,
 *     and counts both.
 */
#ifndef MULO_ALSA_PERIOD_QUEUE_H
#define MULO_ALSA_PERIOD_QUEUE_H

#include <stddef.h>
#include <stdint.h>

#include "mulo_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Converter qualities the module offers (the values of the library's quality argument). */
enum { MULO_PQ_DEFAULT = 0, MULO_PQ_MEDIUM = 1, MULO_PQ_HIGH = 2 };

typedef struct mulo_pq_params {
  int32_t in_rate;
  int32_t out_rate;
  int32_t channels;
  int32_t quality;
  uint32_t in_period;  /* frames per call into the queue */
  uint32_t out_period; /* frames per call out of it */
} mulo_pq_params;

typedef struct mulo_pq {
  mulo_pq_params p;
  ResamplerHandle conv;
  int32_t conv_in_rate;  /* the pair the converter converts: the nominal rates, or */
  int32_t conv_out_rate; /* rates in the period ratio (see the header comment) */
  int32_t adjust_ppb;    /* ratio adjustment in force on the nominal pair, or 0 */
  ZirResamplerInfo info; /* what the converter is (GetInfo) */
  uint32_t multiple;     /* the converter takes blocks of whole multiples of this */
  uint32_t max_block;    /* largest block fed, a multiple of `multiple` */
  uint32_t delay;        /* silence frames the FIFO starts with */
  uint32_t high;         /* the FIFO never keeps more than this after a call */
  uint32_t capacity;     /* FIFO size in frames */
  int16_t* carry;        /* fewer than `multiple` input frames not yet fed */
  uint32_t carried;
  int16_t* fifo;
  uint32_t level;
  int16_t last[8]; /* the frame most recently handed out */
  uint64_t calls;
  uint64_t repeated; /* frames handed out twice because the FIFO ran dry */
  uint64_t dropped;  /* frames skipped because the FIFO held too many */
} mulo_pq;

/*
 * Creates the converter and the buffers. Returns 0, or a negative errno
 * (-EINVAL for what the chosen quality does not convert, -ENOMEM) with a
 * one-line reason in why (no line end).
 */
int mulo_pq_open(mulo_pq* q, const mulo_pq_params* p, char* why, size_t why_size);

/* Releases everything; q may then be opened again. Safe on a zeroed or closed queue. */
void mulo_pq_close(mulo_pq* q);

/* Back to the state right after open: fresh converter, empty carry, FIFO primed. */
void mulo_pq_reset(mulo_pq* q);

/*
 * Converts src_frames interleaved input frames and writes exactly dst_frames
 * interleaved output frames. src_frames must not exceed the open in_period.
 */
void mulo_pq_convert(mulo_pq* q, int16_t* dst, uint32_t dst_frames, const int16_t* src,
                     uint32_t src_frames);

/* Output frames corresponding to in_frames input frames, and back (period ratio, rounded). */
uint64_t mulo_pq_output_frames(const mulo_pq* q, uint64_t in_frames);
uint64_t mulo_pq_input_frames(const mulo_pq* q, uint64_t out_frames);

/*
 * How far the period ratio out_period/in_period is from out_rate/in_rate, in
 * parts per billion (0 when the periods are in the exact rate ratio).
 */
int64_t mulo_pq_period_error_ppb(const mulo_pq* q);

/* Name of a quality ("high", "medium", "default"). */
const char* mulo_pq_quality_name(int32_t quality);

#ifdef __cplusplus
}
#endif

#endif
