/* SPDX-License-Identifier: MIT */
/*
 * Converts a generated 1 kHz tone through the public interface, block by
 * block, and prints what happened: frames in and out, the engine that served
 * the pair, and the output level.
 *
 *   tone_convert [in_rate out_rate [channels [seconds]]]
 *
 * The tone is fed in blocks of 480 frames, so the length is rounded up to
 * whole blocks.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "mulo_res.h"

#define BLOCK 480

static const char* engine_name(int32_t in_rate, int32_t out_rate) {
  /* Mirrors the library's routing for the report only. */
  static const int32_t ratio_pairs[][2] = {
      {8000, 16000},  {8000, 32000},  {8000, 48000},  {11025, 22050}, {11025, 44100},
      {12000, 24000}, {12000, 48000}, {16000, 32000}, {22050, 44100}, {24000, 48000},
      {16000, 8000},  {22050, 11025}, {24000, 12000}, {32000, 8000},  {32000, 16000},
      {44100, 11025}, {44100, 22050}, {48000, 8000},  {48000, 12000}, {48000, 24000}};
  size_t i;
  if (in_rate == out_rate) {
    return "integer-ratio (1:1 copy)";
  }
  for (i = 0; i < sizeof ratio_pairs / sizeof ratio_pairs[0]; ++i) {
    if (ratio_pairs[i][0] == in_rate && ratio_pairs[i][1] == out_rate) {
      return "integer-ratio FIR";
    }
  }
  return "polyphase";
}

int main(int argc, char** argv) {
  int32_t in_rate = argc > 2 ? atoi(argv[1]) : 8000;
  int32_t out_rate = argc > 2 ? atoi(argv[2]) : 48000;
  int32_t channels = argc > 3 ? atoi(argv[3]) : 1;
  double seconds = argc > 4 ? atof(argv[4]) : 1.0;
  ResamplerHandle h;
  int16_t in[BLOCK * 2];
  int16_t* out;
  int32_t max_out;
  long frames_in = 0, frames_out = 0, total = (long)(seconds * in_rate);
  double peak = 0.0, energy = 0.0;
  const double pi = 3.14159265358979323846;

  h = ZIR_Resampler_Create(in_rate, out_rate, channels);
  if (h == NULL) {
    fprintf(stderr, "tone_convert: %d Hz -> %d Hz with %d channel(s) is not supported\n",
            (int)in_rate, (int)out_rate, (int)channels);
    return 1;
  }
  max_out = ZIR_Resampler_GetMaxOutputNum(h, BLOCK);
  if (max_out < 0) {
    fprintf(stderr, "tone_convert: output bound failed (0x%x)\n", (unsigned)max_out);
    ZIR_Resampler_Destroy(h);
    return 1;
  }
  out = malloc((size_t)max_out * (size_t)channels * sizeof *out);
  if (out == NULL) {
    ZIR_Resampler_Destroy(h);
    return 1;
  }
  while (frames_in < total) {
    int32_t n = BLOCK, got, i, c;
    for (i = 0; i < n; ++i) {
      double v = 0.5 * 32767.0 * sin(2.0 * pi * 1000.0 * (double)(frames_in + i) / in_rate);
      for (c = 0; c < channels; ++c) {
        in[i * channels + c] = (int16_t)lrint(v);
      }
    }
    got = ZIR_Resampler_Process(h, in, (uint32_t)n, out);
    if (got < 0) {
      fprintf(stderr, "tone_convert: process failed (0x%x)\n", (unsigned)got);
      break;
    }
    for (i = 0; i < got * channels; ++i) {
      double a = fabs((double)out[i]);
      peak = a > peak ? a : peak;
      energy += (double)out[i] * out[i];
    }
    frames_in += n;
    frames_out += got;
  }
  ZIR_Resampler_Destroy(h);
  free(out);
  printf("converted %ld frames at %d Hz into %ld frames at %d Hz, %d channel(s)\n", frames_in,
         (int)in_rate, frames_out, (int)out_rate, (int)channels);
  printf("engine: %s\n", engine_name(in_rate, out_rate));
  printf("1 kHz tone at -6 dBFS: output peak %.0f, rms %.1f dBFS\n", peak,
         frames_out > 0
             ? 10.0 * log10(energy / (double)(frames_out * channels) / (32768.0 * 32768.0))
             : -999.0);
  return 0;
}
