// SPDX-License-Identifier: MIT
// Helper of the pipeline tests.
//   compare A B: compares the frames of two sound files (any container
//     libsndfile reads): same rate, channel count, frame count and every
//     sample. Prints what it found; exit status 0 when they are the same, 1
//     when they differ, 2 when a file cannot be read.
//   refusal QUALITY IN_RATE OUT_RATE CHANNELS: prints the library's reason
//     for refusing that converter (ZIR_Resampler_StrError of CreateEx's
//     code); exit status 1 when the library accepts it.
#include <sndfile.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mulo_res.h"

typedef struct {
  SF_INFO info;
  short* data;
} Sound;

static int load(const char* path, Sound* s) {
  SNDFILE* f = sf_open(path, SFM_READ, &s->info);
  if (f == NULL) {
    fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(NULL));
    return 0;
  }
  const size_t n = (size_t)s->info.frames * (size_t)s->info.channels;
  s->data = malloc(n * sizeof(short) + 1);
  const sf_count_t got = s->data != NULL ? sf_readf_short(f, s->data, s->info.frames) : -1;
  sf_close(f);
  if (got != s->info.frames) {
    fprintf(stderr, "short read of %s\n", path);
    return 0;
  }
  return 1;
}

static int refusal(const char* quality, int in_rate, int out_rate, int channels) {
  const int q = strcmp(quality, "default") == 0  ? ZIR_QUALITY_DEFAULT
                : strcmp(quality, "medium") == 0 ? ZIR_QUALITY_MEDIUM
                                                 : ZIR_QUALITY_HIGH;
  int32_t err = 0;
  ResamplerHandle h = ZIR_Resampler_CreateEx(in_rate, out_rate, channels, q, &err);
  if (h != NULL) {
    ZIR_Resampler_Destroy(h);
    fprintf(stderr, "the library converts this\n");
    return 1;
  }
  printf("%s\n", ZIR_Resampler_StrError(err));
  return 0;
}

static int compare(const char* path_a, const char* path_b) {
  Sound a = {0}, b = {0};
  if (!load(path_a, &a) || !load(path_b, &b)) {
    return 2;
  }
  printf("%s: %lld frames, %d channels, %d Hz\n", path_a, (long long)a.info.frames, a.info.channels,
         a.info.samplerate);
  printf("%s: %lld frames, %d channels, %d Hz\n", path_b, (long long)b.info.frames, b.info.channels,
         b.info.samplerate);
  int same = a.info.frames == b.info.frames && a.info.channels == b.info.channels &&
             a.info.samplerate == b.info.samplerate;
  if (same) {
    const long long n = (long long)a.info.frames * a.info.channels;
    for (long long i = 0; i < n; ++i) {
      if (a.data[i] != b.data[i]) {
        printf("first difference at frame %lld channel %lld: %d against %d\n", i / a.info.channels,
               i % a.info.channels, a.data[i], b.data[i]);
        same = 0;
        break;
      }
    }
  }
  free(a.data);
  free(b.data);
  printf("%s\n", same ? "same frames" : "different");
  return same ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "compare") == 0) {
    return compare(argv[2], argv[3]);
  }
  if (argc == 6 && strcmp(argv[1], "refusal") == 0) {
    return refusal(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
  }
  fprintf(stderr, "usage: %s compare A B | refusal QUALITY IN_RATE OUT_RATE CHANNELS\n", argv[0]);
  return 2;
}
