// SPDX-License-Identifier: MIT
/*
 * What the ALSA module tests compare with: the library's own converters by
 * quality, a test signal, the library's stream for a whole input, and the
 * check "silence for the queue delay, then the library's stream".
 */
#ifndef MULO_ALSA_TEST_LIBRARY_STREAM_H
#define MULO_ALSA_TEST_LIBRARY_STREAM_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mulo_res.h"

/* Quality of a converter name or quality word; -1 for anything else. */
static inline int32_t mulo_test_quality(const char* name) {
  if (strcmp(name, "mulo") == 0 || strcmp(name, "high") == 0) {
    return 2;
  }
  if (strcmp(name, "mulo_medium") == 0 || strcmp(name, "medium") == 0) {
    return 1;
  }
  if (strcmp(name, "mulo_default") == 0 || strcmp(name, "default") == 0) {
    return 0;
  }
  return -1;
}

/* The library's converter at a quality. */
static inline ResamplerHandle mulo_test_create(int32_t quality, int32_t in_rate, int32_t out_rate,
                                               int32_t channels) {
  if (quality == 0) {
    return ZIR_Resampler_Create(in_rate, out_rate, channels);
  }
  int32_t err = 0;
  return ZIR_Resampler_CreateEx(in_rate, out_rate, channels, quality, &err);
}

/* Full-scale pseudo-random interleaved frames. */
static inline int16_t* mulo_test_signal(size_t frames, int32_t channels, uint32_t seed) {
  int16_t* x = (int16_t*)malloc(frames * (size_t)channels * sizeof(int16_t) + 2);
  uint32_t s = seed * 2654435761u + 1;
  for (size_t i = 0; i < frames * (size_t)channels; ++i) {
    s = s * 1664525u + 1013904223u;
    x[i] = (int16_t)(s >> 16);
  }
  return x;
}

/*
 * The library's stream for x followed by at least pad frames of silence, fed
 * in blocks of 2040 frames (a multiple every converter takes). Returns the
 * frames (free them) and their count in *out_frames, or NULL.
 */
static inline int16_t* mulo_test_library_stream(int32_t quality, int32_t in_rate, int32_t out_rate,
                                                int32_t channels, const int16_t* x, size_t frames,
                                                size_t pad, size_t* out_frames) {
  const size_t block = 2040;
  const size_t ch = (size_t)channels;
  *out_frames = 0;
  ResamplerHandle h = mulo_test_create(quality, in_rate, out_rate, channels);
  if (h == NULL) {
    return NULL;
  }
  const size_t padded = ((frames + pad) / block + 1) * block;
  int16_t* in = (int16_t*)calloc(padded * ch, sizeof(int16_t));
  memcpy(in, x, frames * ch * sizeof(int16_t));
  const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, (uint32_t)block);
  int16_t* y = (int16_t*)malloc((padded / block) * (size_t)bound * ch * sizeof(int16_t) + 2);
  size_t n = 0;
  for (size_t pos = 0; pos < padded; pos += block) {
    const int32_t got = ZIR_Resampler_Process(h, in + pos * ch, (uint32_t)block, y + n * ch);
    n += got > 0 ? (size_t)got : 0;
  }
  ZIR_Resampler_Destroy(h);
  free(in);
  *out_frames = n;
  return y;
}

/* y's n frames are `delay` frames of silence, then the library's stream ref. */
static inline int mulo_test_is_delayed_stream(const int16_t* y, size_t n, const int16_t* ref,
                                              size_t ref_frames, size_t delay, int32_t channels,
                                              const char* what) {
  const size_t ch = (size_t)channels;
  if (ref_frames + delay < n) {
    fprintf(stderr, "%s: the library's stream is only %zu frames\n", what, ref_frames);
    return 0;
  }
  for (size_t i = 0; i < n * ch; ++i) {
    const int16_t want = i < delay * ch ? 0 : ref[i - delay * ch];
    if (y[i] != want) {
      fprintf(stderr, "%s: frame %zu channel %zu is %d, the library's stream has %d (delay %zu)\n",
              what, i / ch, i % ch, y[i], want, delay);
      return 0;
    }
  }
  return 1;
}

#endif
