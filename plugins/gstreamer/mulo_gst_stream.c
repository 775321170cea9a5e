// SPDX-License-Identifier: MIT
#include "mulo_gst_stream.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mulo_res_common.h"

/* One process call may write a frame or two more than the first block's
 * bound once the ratio has been moved. */
#define MULO_GST_ADJUST_SLACK 2

static size_t bytes_of(const MuloGstStream* s, int64_t frames) {
  return (size_t)frames * (size_t)s->channels * sizeof(int16_t);
}

static int64_t target_frames(const MuloGstStream* s, int64_t in_frames) {
  if (!s->adjusted) {
    return (2 * in_frames * s->out_rate + s->in_rate) / (2 * (int64_t)s->in_rate);
  }
  return llround(s->target_base + (double)(in_frames - s->target_seg_in) * s->out_rate /
                                      s->in_rate * (1.0 + s->adjust_ppb * 1e-9));
}

static int32_t read_info(const MuloGstStream* s, ZirResamplerInfo* info) {
  memset(info, 0, sizeof *info);
  info->struct_size = sizeof *info;
  return ZIR_Resampler_GetInfo(s->handle, info);
}

/* The leading delay that start-up puts before the first aligned frame. */
static int32_t take_delay(MuloGstStream* s) {
  ZirResamplerInfo info;
  const int32_t rc = read_info(s, &info);
  if (rc != 0) {
    return rc;
  }
  s->skip = llround((double)info.delay_num / info.delay_den);
  return 0;
}

void mulo_gst_stream_close(MuloGstStream* s) {
  ZIR_Resampler_Destroy(s->handle);
  free(s->in);
  free(s->out);
  free(s->pending);
  memset(s, 0, sizeof *s);
}

int32_t mulo_gst_stream_open(MuloGstStream* s, int32_t in_rate, int32_t out_rate, int32_t channels,
                             int32_t quality) {
  memset(s, 0, sizeof *s);
  int32_t err = 0;
  s->handle = ZIR_Resampler_CreateEx(in_rate, out_rate, channels, quality, &err);
  if (s->handle == NULL) {
    return err != 0 ? err : RES_ERR_OUT_OF_MEMORY;
  }
  s->in_rate = in_rate;
  s->out_rate = out_rate;
  s->channels = channels;
  s->quality = quality;
  ZirResamplerInfo info;
  int32_t rc = read_info(s, &info);
  if (rc != 0) {
    mulo_gst_stream_close(s);
    return rc;
  }
  s->ratio_engine = info.engine_id == ZIR_ENGINE_COPY || info.engine_id == ZIR_ENGINE_RATIO;
  s->up = info.up;
  s->down = info.down;
  /* An integer-ratio decimator is kept on whole output periods, so that
   * every call's output count is exact (as the tool does). */
  s->granularity = s->ratio_engine && info.down > 1 ? info.down : info.block_multiple;
  if (s->granularity < 1) {
    s->granularity = 1;
  }
  const int32_t max_block = info.max_block > 0 ? info.max_block : RES_MAX_BLOCK_FRAMES;
  s->block = max_block / s->granularity * s->granularity;
  const int32_t bound = ZIR_Resampler_GetMaxOutputNum(s->handle, (uint32_t)s->block);
  if (bound < 0 || s->block <= 0) {
    mulo_gst_stream_close(s);
    return bound < 0 ? bound : RES_ERR_INVALID_SAMPLES;
  }
  s->bound = bound + MULO_GST_ADJUST_SLACK;
  s->in = malloc(bytes_of(s, s->block));
  s->out = malloc(bytes_of(s, s->bound));
  if (s->in == NULL || s->out == NULL) {
    mulo_gst_stream_close(s);
    return RES_ERR_OUT_OF_MEMORY;
  }
  rc = take_delay(s);
  if (rc != 0) {
    mulo_gst_stream_close(s);
  }
  return rc;
}

int32_t mulo_gst_stream_restart(MuloGstStream* s) {
  int32_t rc = ZIR_Resampler_Reset(s->handle);
  if (rc != 0) {
    return rc;
  }
  /* Reset returns the converter to the nominal ratio; the element's
   * adjustment stays in force for the new start. */
  if (s->adjust_ppb != 0) {
    rc = ZIR_Resampler_SetRatioAdjust(s->handle, s->adjust_ppb);
    if (rc != 0) {
      return rc;
    }
  }
  s->in_fill = 0;
  s->pending_frames = 0;
  s->in_frames = 0;
  s->released = 0;
  s->adjusted = s->adjust_ppb != 0;
  s->target_base = 0.0;
  s->target_seg_in = 0;
  return take_delay(s);
}

int mulo_gst_stream_started(const MuloGstStream* s) { return s->in_frames > 0 || s->in_fill > 0; }

int32_t mulo_gst_stream_set_adjust(MuloGstStream* s, int32_t ppb) {
  if (ppb == s->adjust_ppb) {
    return 0;
  }
  const int32_t rc = ZIR_Resampler_SetRatioAdjust(s->handle, ppb);
  if (rc != 0) {
    return rc;
  }
  if (!mulo_gst_stream_started(s)) {
    /* Before any input the stream starts at this ratio, as the tool's does. */
    s->adjust_ppb = ppb;
    s->adjusted = ppb != 0;
    s->target_base = 0.0;
    s->target_seg_in = 0;
    return take_delay(s);
  }
  /* The frames taken so far keep the length they had at the old ratio. */
  s->target_base = s->adjusted
                       ? s->target_base + (double)(s->in_frames - s->target_seg_in) * s->out_rate /
                                              s->in_rate * (1.0 + s->adjust_ppb * 1e-9)
                       : (double)s->in_frames * s->out_rate / s->in_rate;
  s->target_seg_in = s->in_frames;
  s->adjust_ppb = ppb;
  s->adjusted = 1;
  return 0;
}

int64_t mulo_gst_stream_max_output(const MuloGstStream* s, int64_t in_frames) {
  const int64_t n = target_frames(s, s->in_frames + in_frames) - s->released;
  return n > 0 ? n : 0;
}

int64_t mulo_gst_stream_max_drain(const MuloGstStream* s) {
  return mulo_gst_stream_max_output(s, 0);
}

/* Makes room for `frames` more pending frames. */
static int reserve_pending(MuloGstStream* s, int64_t frames) {
  const int64_t need = s->pending_frames + frames;
  if (need <= s->pending_cap) {
    return 1;
  }
  int64_t cap = s->pending_cap > 0 ? s->pending_cap : 4096;
  while (cap < need) {
    cap *= 2;
  }
  int16_t* p = realloc(s->pending, bytes_of(s, cap));
  if (p == NULL) {
    return 0;
  }
  s->pending = p;
  s->pending_cap = cap;
  return 1;
}

/* One process call on the first `frames` staged frames; the output joins
 * the pending frames less the leading delay. */
static int32_t process(MuloGstStream* s, int32_t frames) {
  const int32_t n = ZIR_Resampler_Process(s->handle, s->in, (uint32_t)frames, s->out);
  if (n < 0) {
    return n;
  }
  /* The integer-ratio engine writes exactly frames * L / M for whole output
   * periods and reports a refused block as 0. */
  if (s->ratio_engine && n != frames / s->down * s->up) {
    return RES_ERR_PROCESS_FAIL;
  }
  if (n > s->bound) {
    return RES_ERR_PROCESS_FAIL;
  }
  const int64_t skipped = s->skip < n ? s->skip : n;
  s->skip -= skipped;
  const int64_t keep = n - skipped;
  if (keep == 0) {
    return 0;
  }
  if (!reserve_pending(s, keep)) {
    return RES_ERR_OUT_OF_MEMORY;
  }
  memcpy(s->pending + s->pending_frames * s->channels, s->out + skipped * s->channels,
         bytes_of(s, keep));
  s->pending_frames += keep;
  return 0;
}

/* Hands out pending frames until `limit` frames have been released in all. */
static int64_t release(MuloGstStream* s, int64_t limit, int16_t* out) {
  int64_t n = limit - s->released;
  if (n > s->pending_frames) {
    n = s->pending_frames;
  }
  if (n <= 0) {
    return 0;
  }
  memcpy(out, s->pending, bytes_of(s, n));
  memmove(s->pending, s->pending + n * s->channels, bytes_of(s, s->pending_frames - n));
  s->pending_frames -= n;
  s->released += n;
  return n;
}

int64_t mulo_gst_stream_push(MuloGstStream* s, const int16_t* in, int64_t frames, int16_t* out) {
  while (frames > 0) {
    int64_t take = s->block - s->in_fill;
    if (take > frames) {
      take = frames;
    }
    memcpy(s->in + (int64_t)s->in_fill * s->channels, in, bytes_of(s, take));
    s->in_fill += (int32_t)take;
    s->in_frames += take;
    in += take * s->channels;
    frames -= take;
    if (s->in_fill < s->block && frames > 0) {
      continue;
    }
    /* Everything staged that makes whole multiples goes now; the rest waits
     * for the next buffer. */
    const int32_t usable = s->in_fill - s->in_fill % s->granularity;
    if (usable > 0) {
      const int32_t rc = process(s, usable);
      if (rc != 0) {
        return rc;
      }
      memmove(s->in, s->in + (int64_t)usable * s->channels, bytes_of(s, s->in_fill - usable));
      s->in_fill -= usable;
    }
  }
  return release(s, target_frames(s, s->in_frames), out);
}

int64_t mulo_gst_stream_drain(MuloGstStream* s, int16_t* out) {
  const int64_t target = target_frames(s, s->in_frames);
  if (s->in_fill > 0) {
    /* The short last block, padded with silence to a length the converter
     * takes. */
    const int32_t padded = (s->in_fill + s->granularity - 1) / s->granularity * s->granularity;
    memset(s->in + (int64_t)s->in_fill * s->channels, 0, bytes_of(s, padded - s->in_fill));
    const int32_t rc = process(s, padded);
    if (rc != 0) {
      return rc;
    }
    s->in_fill = 0;
  }
  /* Silence until the delayed end has come out; a converter that stops
   * producing output ends the stream with an error instead of a loop. */
  const double delay = mulo_gst_stream_delay(s);
  const int64_t max_flush = (int64_t)ceil((delay + 2.0) * s->in_rate / s->out_rate) + 4 * s->block;
  memset(s->in, 0, bytes_of(s, s->block));
  int64_t fed = 0;
  while (s->released + s->pending_frames < target) {
    if (fed >= max_flush) {
      return RES_ERR_PROCESS_FAIL;
    }
    const int32_t rc = process(s, s->block);
    if (rc != 0) {
      return rc;
    }
    fed += s->block;
  }
  const int64_t n = release(s, target, out);
  s->pending_frames = 0;
  return n;
}

double mulo_gst_stream_delay(const MuloGstStream* s) {
  ZirResamplerInfo info;
  if (s->handle == NULL || read_info(s, &info) != 0 || info.adj_delay_den == 0) {
    return 0.0;
  }
  return (double)info.adj_delay_num / (double)info.adj_delay_den;
}
