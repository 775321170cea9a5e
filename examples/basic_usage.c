// SPDX-License-Identifier: MIT
/*
 * The README's usage example: converts one second of a stereo 44100 Hz tone
 * to 48000 Hz in blocks of 10 ms, checking every result. Stereo converters
 * take even block lengths, so 10 ms at 44100 Hz is rounded to 440 frames.
 * Prints the frames in and out; exits 1 on any failure.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "mulo_res.h"

int main(void) {
  /* [usage] */
  enum { IN_RATE = 44100, OUT_RATE = 48000, CHANNELS = 2, BLOCK = 440 }; /* frames */

  ResamplerHandle h = ZIR_Resampler_Create(IN_RATE, OUT_RATE, CHANNELS);
  if (h == NULL) {
    fprintf(stderr, "this pair or channel count is not supported\n");
    return 1;
  }
  /* The most frames one call with BLOCK input frames writes (or RES_ERR_*). */
  int32_t room = ZIR_Resampler_GetMaxOutputNum(h, BLOCK);
  if (room < 0) {
    fprintf(stderr, "block length refused: 0x%08x\n", (unsigned)room);
    ZIR_Resampler_Destroy(h);
    return 1;
  }
  int16_t in[BLOCK * CHANNELS]; /* interleaved: CHANNELS values a frame */
  int16_t* out = malloc((size_t)room * CHANNELS * sizeof *out);
  if (out == NULL) {
    ZIR_Resampler_Destroy(h);
    return 1;
  }
  long frames_in = 0, frames_out = 0;
  for (int block = 0; block < IN_RATE / BLOCK; ++block) {
    for (int i = 0; i < BLOCK; ++i) { /* fill in: a 1 kHz tone at -6 dBFS */
      const double t = (double)(frames_in + i) / IN_RATE;
      in[2 * i] = in[2 * i + 1] =
          (int16_t)lrint(16384.0 * sin(2.0 * 3.14159265358979 * 1000.0 * t));
    }
    int32_t n = ZIR_Resampler_Process(h, in, BLOCK, out); /* frames written, or RES_ERR_* */
    if (n < 0) {
      fprintf(stderr, "process failed: 0x%08x\n", (unsigned)n);
      break;
    }
    /* ... use out[0 .. n * CHANNELS - 1] ... */
    frames_in += BLOCK;
    frames_out += n;
  }
  free(out);
  ZIR_Resampler_Destroy(h);
  /* [usage end] */
  printf("%ld frames at %d Hz -> %ld frames at %d Hz\n", frames_in, IN_RATE, frames_out, OUT_RATE);
  return frames_in == (long)(IN_RATE / BLOCK) * BLOCK ? 0 : 1;
}
