// SPDX-License-Identifier: MIT
/* Period-to-period conversion for the ALSA rate module (see period_queue.h). */
#include "period_queue.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Turns input periods of interleaved 16-bit audio into output periods of exactly the requested
// length, however many frames the converter yields per call. mulo_pq_open chooses the converter
// and sizes the buffers. Each mulo_pq_convert then tops up a carry of incomplete input blocks,
// sends whole blocks through feed into a FIFO, and takes the output period from the FIFO's front.
// Silence primed into the FIFO covers input still held in the carry; a shortage repeats the last
// frame and an excess is dropped, both counted. mulo_pq_reset restarts the stream on the same
// converter.
const char* mulo_pq_quality_name(int32_t quality) {
  switch (quality) {
    case MULO_PQ_HIGH:
      return "high";
    case MULO_PQ_MEDIUM:
      return "medium";
    default:
      return "default";
  }
}

/* The only place that knows how a quality becomes a converter. *err is the
 * library's reason for a NULL (RES_ERR_OUT_OF_MEMORY when memory ran out). */
static ResamplerHandle create_converter(const mulo_pq_params* p, int32_t in_rate, int32_t out_rate,
                                        char* why, size_t why_size, int32_t* err) {
  ResamplerHandle h = NULL;
  *err = 0;
  if (p->quality == MULO_PQ_DEFAULT) {
    /* The default level of CreateEx is ZIR_Resampler_Create with a reason. */
    h = ZIR_Resampler_CreateEx(in_rate, out_rate, p->channels, ZIR_QUALITY_DEFAULT, err);
    if (h == NULL && *err == RES_ERR_OUT_OF_MEMORY) {
      snprintf(why, why_size, "out of memory for the converter");
    } else if (h == NULL) {
      snprintf(why, why_size,
               "the default routes do not convert %d Hz to %d Hz with %d channels "
               "(mono or stereo, rates as in the pair table)",
               (int)in_rate, (int)out_rate, (int)p->channels);
    }
    return h;
  }
  h = ZIR_Resampler_CreateEx(in_rate, out_rate, p->channels, p->quality, err);
  if (h == NULL && *err == RES_ERR_OUT_OF_MEMORY) {
    snprintf(why, why_size, "out of memory for the converter");
  } else if (h == NULL) {
    snprintf(why, why_size, "%s quality does not convert %d Hz to %d Hz with %d channels: %s",
             mulo_pq_quality_name(p->quality), (int)in_rate, (int)out_rate, (int)p->channels,
             ZIR_Resampler_StrError(*err));
  }
  return h;
}

/* The module's quality values are the library's. */
typedef char mulo_pq_quality_values
    [(MULO_PQ_MEDIUM == ZIR_QUALITY_MEDIUM && MULO_PQ_HIGH == ZIR_QUALITY_HIGH) ? 1 : -1];

// Rounds a * b / c to nearest, halves upward: 5 * 3 / 2 gives (15 + 1) / 2 = 8. The product must
// fit in 64 bits and c must not be zero, which the callers test first.
static uint64_t muldiv_round(uint64_t a, uint64_t b, uint64_t c) { return (a * b + c / 2) / c; }

uint64_t mulo_pq_output_frames(const mulo_pq* q, uint64_t in_frames) {
  // A zero period means a queue that is closed or failed to open, since both leave the record
  // zeroed; the count then passes through unchanged instead of dividing by zero.
  if (q->p.in_period == 0) {
    return in_frames;
  }
  return muldiv_round(in_frames, q->p.out_period, q->p.in_period);
}

uint64_t mulo_pq_input_frames(const mulo_pq* q, uint64_t out_frames) {
  if (q->p.out_period == 0) {
    return out_frames;
  }
  return muldiv_round(out_frames, q->p.in_period, q->p.out_period);
}

// Deviation of the period ratio from the rate ratio, in parts per billion, positive when the
// output period is longer than the rates imply. For 44100 to 48000 Hz with periods 1024 and 1115,
// nominal is 49152000 and actual 49171500, giving 396729.
int64_t mulo_pq_period_error_ppb(const mulo_pq* q) {
  const int64_t nominal = (int64_t)q->p.in_period * q->p.out_rate;
  const int64_t actual = (int64_t)q->p.out_period * q->p.in_rate;
  if (nominal == 0) {
    return 0;
  }
  /* A figure for the dump, not part of the conversion: double keeps it from overflowing. */
  const double ppb = (double)(actual - nominal) * 1e9 / (double)nominal;
  // The cast truncates toward zero, so half a unit is added away from zero to round either sign to
  // nearest.
  return (int64_t)(ppb + (ppb >= 0 ? 0.5 : -0.5));
}

void mulo_pq_close(mulo_pq* q) {
  if (q->conv != NULL) {
    ZIR_Resampler_Destroy(q->conv);
  }
  free(q->carry);
  free(q->fifo);
  // Zeroing the record makes a second close harmless and lets the other functions recognise a
  // closed queue by its NULL converter.
  memset(q, 0, sizeof(*q));
}

static void prime(mulo_pq* q) {
  const size_t ch = (size_t)q->p.channels;
  q->carried = 0;
  // The queue starts with delay frames of silence, standing in for output that withheld carry
  // frames cannot yet produce.
  q->level = q->delay;
  memset(q->fifo, 0, (size_t)q->delay * ch * sizeof(int16_t));
  memset(q->last, 0, sizeof(q->last));
  q->calls = 0;
  q->repeated = 0;
  q->dropped = 0;
}

int mulo_pq_open(mulo_pq* q, const mulo_pq_params* p, char* why, size_t why_size) {
  memset(q, 0, sizeof(*q));
  if (p->channels < 1 || p->channels > 8) {
    snprintf(why, why_size, "%d channels: %s", (int)p->channels,
             p->quality == MULO_PQ_DEFAULT ? "the default routes take 1 or 2"
                                           : "the converters take 1 to 8");
    return -EINVAL;
  }
  if (p->in_rate <= 0 || p->out_rate <= 0 || p->in_period == 0 || p->out_period == 0) {
    snprintf(why, why_size, "rates %d -> %d Hz, periods %u -> %u frames: not a stream",
             (int)p->in_rate, (int)p->out_rate, (unsigned)p->in_period, (unsigned)p->out_period);
    return -EINVAL;
  }
  int32_t err = 0;
  q->p = *p;
  q->conv_in_rate = p->in_rate;
  q->conv_out_rate = p->out_rate;
  if (p->quality != MULO_PQ_DEFAULT && (uint64_t)p->in_period * (uint64_t)p->out_rate !=
                                           (uint64_t)p->out_period * (uint64_t)p->in_rate) {
    /* Periods off the rate ratio: the quality levels convert any rate pair
     * whose ratio has few enough phases, so they convert at the period ratio
     * itself (rates near the nominal ones), as alsa-lib's timing implies;
     * where that pair is refused, the nominal pair and slips remain. */
    uint64_t m = ((uint64_t)p->out_rate + p->out_period / 2) / p->out_period;
    m = m < 1 ? 1 : m;
    const uint64_t in_rate = p->in_period * m;
    const uint64_t out_rate = p->out_period * m;
    if (in_rate <= INT32_MAX && out_rate <= INT32_MAX) {
      q->conv = create_converter(p, (int32_t)in_rate, (int32_t)out_rate, why, why_size, &err);
    }
    if (err == RES_ERR_OUT_OF_MEMORY) {
      /* Not a refusal of that pair: the nominal one would be a different stream. */
      memset(q, 0, sizeof(*q));
      return -ENOMEM;
    }
    if (q->conv != NULL) {
      q->conv_in_rate = (int32_t)in_rate;
      q->conv_out_rate = (int32_t)out_rate;
    }
  }
  if (q->conv == NULL) {
    q->conv = create_converter(p, p->in_rate, p->out_rate, why, why_size, &err);
    if (q->conv != NULL && p->quality != MULO_PQ_DEFAULT) {
      /* The period ratio itself has too many phases: follow it by moving the
       * nominal ratio instead. */
      const int64_t ppb = mulo_pq_period_error_ppb(q);
      if (ppb != 0 && ppb >= -ZIR_RATIO_ADJUST_MAX_PPB && ppb <= ZIR_RATIO_ADJUST_MAX_PPB &&
          ZIR_Resampler_SetRatioAdjust(q->conv, (int32_t)ppb) == 0) {
        q->adjust_ppb = (int32_t)ppb;
      }
    }
  }
  if (q->conv == NULL) {
    memset(q, 0, sizeof(*q));
    return err == RES_ERR_OUT_OF_MEMORY ? -ENOMEM : -EINVAL;
  }
  q->info.struct_size = (uint32_t)sizeof(q->info);
  const int32_t info_err = ZIR_Resampler_GetInfo(q->conv, &q->info);
  if (info_err != 0 || q->info.block_multiple < 1 || q->info.max_block < q->info.block_multiple) {
    snprintf(why, why_size, "the converter does not describe itself (%s)",
             ZIR_Resampler_StrError(info_err));
    mulo_pq_close(q);
    return -EINVAL;
  }
  const uint64_t in = (uint64_t)q->conv_in_rate;
  const uint64_t out = (uint64_t)q->conv_out_rate;
  q->multiple = (uint32_t)q->info.block_multiple;
  q->max_block = (uint32_t)q->info.max_block;
  if (q->max_block > RES_MAX_BLOCK_FRAMES) {
    q->max_block = RES_MAX_BLOCK_FRAMES;
  }
  q->max_block = q->max_block / q->multiple * q->multiple;
  q->delay = (uint32_t)(((q->multiple - 1) * out + in - 1) / in);
  q->high = q->delay + 1;

  /* One call feeds at most in_period + multiple - 1 frames: the block that
   * completes the carry, then whole blocks of max_block, then one shorter. */
  const int32_t per_block = ZIR_Resampler_GetMaxOutputNum(q->conv, q->max_block);
  if (per_block < 0) {
    snprintf(why, why_size, "the converter gives no output bound (code %d)", (int)per_block);
    mulo_pq_close(q);
    return -EINVAL;
  }
  const uint64_t blocks = (uint64_t)(p->in_period + q->multiple - 1) / q->max_block + 2;
  const uint64_t capacity = q->high + blocks * (uint64_t)per_block;
  const size_t ch = (size_t)p->channels;
  q->capacity = (uint32_t)capacity;
  q->carry = (int16_t*)malloc((size_t)q->multiple * ch * sizeof(int16_t));
  q->fifo = (int16_t*)malloc((size_t)capacity * ch * sizeof(int16_t));
  if (q->carry == NULL || q->fifo == NULL) {
    snprintf(why, why_size, "out of memory for a %llu-frame queue", (unsigned long long)capacity);
    mulo_pq_close(q);
    return -ENOMEM;
  }
  prime(q);
  return 0;
}

void mulo_pq_reset(mulo_pq* q) {
  if (q->conv == NULL) {
    return;
  }
  ZIR_Resampler_Reset(q->conv);
  // The adjustment has to follow the reset, otherwise the stream would continue at the nominal
  // ratio and drift against the periods.
  if (q->adjust_ppb != 0) {
    ZIR_Resampler_SetRatioAdjust(q->conv, q->adjust_ppb); /* Reset returned to the nominal ratio */
  }
  prime(q);
}

/* Feeds whole multiples of q->multiple frames; the output goes to the FIFO's end. */
static void feed(mulo_pq* q, const int16_t* in, uint32_t frames) {
  const size_t ch = (size_t)q->p.channels;
  while (frames > 0) {
    const uint32_t n = frames < q->max_block ? frames : q->max_block;
    const int32_t got = ZIR_Resampler_Process(q->conv, in, n, q->fifo + (size_t)q->level * ch);
    // An error code adds nothing but the input still counts as consumed; the resulting gap is
    // filled later by repeating a frame.
    if (got > 0) {
      q->level += (uint32_t)got;
    }
    in += (size_t)n * ch;
    frames -= n;
  }
}

void mulo_pq_convert(mulo_pq* q, int16_t* dst, uint32_t dst_frames, const int16_t* src,
                     uint32_t src_frames) {
  const size_t ch = (size_t)q->p.channels;
  const size_t frame_bytes = ch * sizeof(int16_t);
  if (q->conv == NULL) {
    memset(dst, 0, (size_t)dst_frames * frame_bytes);
    return;
  }
  // The FIFO was sized for in_period input frames, so anything beyond that is ignored to keep feed
  // within its capacity.
  if (src_frames > q->p.in_period) {
    src_frames = q->p.in_period;
  }
  ++q->calls;

  // Older frames go first to keep the stream in order. With a multiple of 6, 4 frames carried and
  // 100 arriving, 2 complete the carry, 96 are fed directly and 2 are carried on.
  if (q->carried > 0) {
    uint32_t take = q->multiple - q->carried;
    if (take > src_frames) {
      take = src_frames;
    }
    memcpy(q->carry + (size_t)q->carried * ch, src, (size_t)take * frame_bytes);
    q->carried += take;
    src += (size_t)take * ch;
    src_frames -= take;
    if (q->carried == q->multiple) {
      feed(q, q->carry, q->multiple);
      q->carried = 0;
    }
  }
  const uint32_t whole = src_frames / q->multiple * q->multiple;
  feed(q, src, whole);
  const uint32_t rest = src_frames - whole;
  if (rest > 0) {
    // A remainder exists only when the carry is empty: had the step above not completed it, no
    // source frames would be left.
    memcpy(q->carry + (size_t)q->carried * ch, src + (size_t)whole * ch,
           (size_t)rest * frame_bytes);
    q->carried += rest;
  }

  const uint32_t take = q->level < dst_frames ? q->level : dst_frames;
  memcpy(dst, q->fifo, (size_t)take * frame_bytes);
  if (take > 0) {
    // Saved before the FIFO moves, so a later shortage can repeat the newest delivered frame;
    // until one is delivered after priming, that frame is silence.
    memcpy(q->last, q->fifo + (size_t)(take - 1) * ch, frame_bytes);
  }
  for (uint32_t i = take; i < dst_frames; ++i) {
    memcpy(dst + (size_t)i * ch, q->last, frame_bytes);
  }
  q->repeated += dst_frames - take;
  q->level -= take;
  // Trims the backlog to high by discarding the oldest undelivered frames, which bounds latency
  // and restores the level the capacity calculation assumes.
  const uint32_t skip = q->level > q->high ? q->level - q->high : 0;
  q->dropped += skip;
  q->level -= skip;
  // Source and destination can overlap, hence memmove.
  memmove(q->fifo, q->fifo + (size_t)(take + skip) * ch, (size_t)q->level * frame_bytes);
}
