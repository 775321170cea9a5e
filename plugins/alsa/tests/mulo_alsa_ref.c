// SPDX-License-Identifier: MIT
/*
 * Test helper for the ALSA module tests.
 *
 *   mulo_alsa_ref gen FILE RATE CHANNELS FRAMES SEED
 *       writes a test signal (pseudo-random, full scale) as WAV when FILE ends
 *       in .wav, else as raw interleaved S16.
 *   mulo_alsa_ref compare IN_RATE OUT_RATE CHANNELS QUALITY DELAY INPUT OUTPUT FRAMES
 *       converts INPUT through the library as one stream (QUALITY default,
 *       medium or high) and checks that OUTPUT (raw S16) holds exactly FRAMES
 *       frames: DELAY frames of silence, then the library's stream.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mulo_res.h"

static int16_t* read_samples(const char* path, size_t* count) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) {
    fprintf(stderr, "cannot open %s\n", path);
    exit(2);
  }
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* bytes = (unsigned char*)malloc((size_t)size + 1);
  if (bytes == NULL || fread(bytes, 1, (size_t)size, f) != (size_t)size) {
    fprintf(stderr, "cannot read %s\n", path);
    exit(2);
  }
  fclose(f);
  size_t start = 0;
  size_t end = (size_t)size;
  if (size >= 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WAVE", 4) == 0) {
    size_t pos = 12;
    start = end = 0;
    while (pos + 8 <= (size_t)size) {
      const size_t len = (size_t)bytes[pos + 4] | (size_t)bytes[pos + 5] << 8 |
                         (size_t)bytes[pos + 6] << 16 | (size_t)bytes[pos + 7] << 24;
      if (memcmp(bytes + pos, "data", 4) == 0) {
        start = pos + 8;
        end = start + len > (size_t)size ? (size_t)size : start + len;
        break;
      }
      pos += 8 + len + (len & 1);
    }
  }
  *count = (end - start) / 2;
  int16_t* samples = (int16_t*)malloc(*count * sizeof(int16_t) + 1);
  for (size_t i = 0; i < *count; ++i) {
    samples[i] = (int16_t)(bytes[start + 2 * i] | bytes[start + 2 * i + 1] << 8);
  }
  free(bytes);
  return samples;
}

static void put32(FILE* f, uint32_t v) {
  const unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                              (unsigned char)(v >> 24)};
  fwrite(b, 1, 4, f);
}

static void put16(FILE* f, uint32_t v) {
  const unsigned char b[2] = {(unsigned char)v, (unsigned char)(v >> 8)};
  fwrite(b, 1, 2, f);
}

static int gen(const char* path, uint32_t rate, uint32_t channels, uint32_t frames, uint32_t seed) {
  FILE* f = fopen(path, "wb");
  if (f == NULL) {
    fprintf(stderr, "cannot write %s\n", path);
    return 2;
  }
  const size_t len = strlen(path);
  const uint32_t data = frames * channels * 2;
  if (len > 4 && strcmp(path + len - 4, ".wav") == 0) {
    fwrite("RIFF", 1, 4, f);
    put32(f, 36 + data);
    fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * channels * 2);
    put16(f, channels * 2);
    put16(f, 16);
    fwrite("data", 1, 4, f);
    put32(f, data);
  }
  uint32_t x = seed * 2654435761u + 1;
  for (uint32_t i = 0; i < frames * channels; ++i) {
    x = x * 1664525u + 1013904223u;
    put16(f, x >> 16);
  }
  fclose(f);
  return 0;
}

static ResamplerHandle create(int32_t in, int32_t out, int32_t channels, const char* quality) {
  if (strcmp(quality, "default") == 0) {
    return ZIR_Resampler_Create(in, out, channels);
  }
#if defined(ZIR_QUALITY_HIGH)
  int32_t err = 0;
  if (strcmp(quality, "high") == 0) {
    return ZIR_Resampler_CreateEx(in, out, channels, ZIR_QUALITY_HIGH, &err);
  }
  if (strcmp(quality, "medium") == 0) {
    return ZIR_Resampler_CreateEx(in, out, channels, ZIR_QUALITY_MEDIUM, &err);
  }
#endif
  fprintf(stderr, "quality %s is not available in this build\n", quality);
  return NULL;
}

static int compare(int argc, char** argv) {
  if (argc != 10) {
    fprintf(stderr, "compare: wrong arguments\n");
    return 2;
  }
  const int32_t in_rate = atoi(argv[2]);
  const int32_t out_rate = atoi(argv[3]);
  const int32_t ch = atoi(argv[4]);
  const size_t delay = (size_t)atol(argv[6]);
  const size_t expected = (size_t)atol(argv[9]);
  size_t in_count = 0;
  size_t out_count = 0;
  int16_t* in = read_samples(argv[7], &in_count);
  int16_t* got = read_samples(argv[8], &out_count);
  if (out_count != expected * (size_t)ch) {
    fprintf(stderr, "output holds %zu frames, expected %zu\n", out_count / (size_t)ch, expected);
    return 1;
  }
  ResamplerHandle h = create(in_rate, out_rate, ch, argv[5]);
  if (h == NULL) {
    fprintf(stderr, "no converter for %d -> %d, %d channels\n", (int)in_rate, (int)out_rate,
            (int)ch);
    return 1;
  }
  /* The input, then silence, in blocks of 2040 frames (a multiple every converter takes). */
  const size_t block = 2040;
  const size_t in_frames = in_count / (size_t)ch;
  /* Silence past the input covers what aplay pads its last period with. */
  const size_t padded = (in_frames * 3 / 2 / block + 2) * block;
  int16_t* x = (int16_t*)calloc(padded * (size_t)ch, sizeof(int16_t));
  memcpy(x, in, in_count * sizeof(int16_t));
  const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, (uint32_t)block);
  int16_t* ref = (int16_t*)malloc((padded / block) * (size_t)bound * (size_t)ch * 2 + 2);
  size_t ref_frames = 0;
  for (size_t pos = 0; pos < padded; pos += block) {
    const int32_t n = ZIR_Resampler_Process(h, x + pos * (size_t)ch, (uint32_t)block,
                                            ref + ref_frames * (size_t)ch);
    if (n < 0) {
      fprintf(stderr, "library error %d\n", (int)n);
      return 1;
    }
    ref_frames += (size_t)n;
  }
  ZIR_Resampler_Destroy(h);
  if (ref_frames + delay < expected) {
    fprintf(stderr, "reference too short: %zu frames\n", ref_frames);
    return 1;
  }
  for (size_t i = 0; i < expected * (size_t)ch; ++i) {
    const int16_t want = i < delay * (size_t)ch ? 0 : ref[i - delay * (size_t)ch];
    if (got[i] != want) {
      fprintf(stderr, "frame %zu channel %zu: %d, the library's stream has %d (delay %zu)\n",
              i / (size_t)ch, i % (size_t)ch, got[i], want, delay);
      return 1;
    }
  }
  printf("%zu frames equal the library's stream after %zu frames of delay\n", expected, delay);
  free(x);
  free(ref);
  free(in);
  free(got);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 7 && strcmp(argv[1], "gen") == 0) {
    return gen(argv[2], (uint32_t)atol(argv[3]), (uint32_t)atol(argv[4]), (uint32_t)atol(argv[5]),
               (uint32_t)atol(argv[6]));
  }
  if (argc >= 2 && strcmp(argv[1], "compare") == 0) {
    return compare(argc, argv);
  }
  fprintf(stderr,
          "usage: mulo_alsa_ref gen FILE RATE CHANNELS FRAMES SEED\n"
          "       mulo_alsa_ref compare IN_RATE OUT_RATE CHANNELS QUALITY DELAY INPUT OUTPUT "
          "FRAMES\n");
  return 2;
}
