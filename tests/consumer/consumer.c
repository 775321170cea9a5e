/* SPDX-License-Identifier: MIT */
/* Converts one block through an installed libmulo_RES and checks the result. */
#include <mulo_res.h>
#include <stdio.h>

/* Exits with 1 when creation fails or the frame count is wrong; the converted sample values are
   not compared. */
int main(void) {
  int16_t in[480];
  int16_t out[2048];
  int32_t bound, n;
  int i;
  ResamplerHandle h = ZIR_Resampler_Create(48000, 24000, 1);
  if (h == NULL) {
    fprintf(stderr, "consumer: ZIR_Resampler_Create failed\n");
    return 1;
  }
  for (i = 0; i < 480; ++i) {
    /* A 48-sample sawtooth from -12000 to 47 * 500 - 12000 = 11500, so the cast loses nothing. */
    in[i] = (int16_t)((i % 48) * 500 - 12000);
  }
  bound = ZIR_Resampler_GetMaxOutputNum(h, 480);
  n = ZIR_Resampler_Process(h, in, 480, out);
  ZIR_Resampler_Destroy(h);
  /* 480 * 24000 / 48000 = 240; an error code fails this test too. */
  if (n != 240 || bound < n) {
    fprintf(stderr, "consumer: unexpected result %d (bound %d)\n", (int)n, (int)bound);
    return 1;
  }
  printf("consumer: 480 frames at 48000 Hz -> %d frames at 24000 Hz\n", (int)n);
  return 0;
}
