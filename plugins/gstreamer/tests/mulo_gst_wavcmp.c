// SPDX-License-Identifier: MIT
// Compares the frames of two sound files (any container libsndfile reads):
// same rate, channel count, frame count and every sample. Prints what it
// found; exit status 0 when they are the same, 1 when they differ, 2 when a
// file cannot be read.
// Usage: mulo_gst_wavcmp A B
#include <sndfile.h>
#include <stdio.h>
#include <stdlib.h>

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

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s A B\n", argv[0]);
    return 2;
  }
  Sound a = {0}, b = {0};
  if (!load(argv[1], &a) || !load(argv[2], &b)) {
    return 2;
  }
  printf("%s: %lld frames, %d channels, %d Hz\n", argv[1], (long long)a.info.frames,
         a.info.channels, a.info.samplerate);
  printf("%s: %lld frames, %d channels, %d Hz\n", argv[2], (long long)b.info.frames,
         b.info.channels, b.info.samplerate);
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
