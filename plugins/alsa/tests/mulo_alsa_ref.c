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

#include "library_stream.h"

// Returns the samples in a malloc'd array that the caller frees; *count is samples over all
// channels, not frames. The content decides the format, not the file name: without a RIFF/WAVE
// header the whole file is taken as raw S16. A file that can't be opened or read ends the process
// with status 2.
static int16_t* read_samples(const char* path, size_t* count) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) {
    fprintf(stderr, "cannot open %s\n", path);
    exit(2);
  }
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  // The extra byte keeps an empty file from asking for malloc(0), which may return NULL and would
  // then be reported as a read failure.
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
    // A WAV file without a data chunk leaves both at 0 and so gives zero samples, rather than its
    // header bytes as sound.
    start = end = 0;
    while (pos + 8 <= (size_t)size) {
      const size_t len = (size_t)bytes[pos + 4] | (size_t)bytes[pos + 5] << 8 |
                         (size_t)bytes[pos + 6] << 16 | (size_t)bytes[pos + 7] << 24;
      if (memcmp(bytes + pos, "data", 4) == 0) {
        start = pos + 8;
        // A data length beyond the end of the file is cut to what is there: start 44 and length
        // 2000 in a file of 1044 bytes give end 1044, 500 samples.
        end = start + len > (size_t)size ? (size_t)size : start + len;
        break;
      }
      // RIFF chunks are padded to even length, and the pad byte is not in len: a 5-byte chunk at
      // 12 puts the next one at 26.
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

// Writes the bytes low first, as WAV wants, whatever the host's byte order.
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
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header make 36.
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
  int16_t* x = mulo_test_signal(frames, (int32_t)channels, seed);
  for (uint32_t i = 0; i < frames * channels; ++i) {
    // Raw and WAV output share this loop, so the same arguments give the same samples in both.
    put16(f, (uint16_t)x[i]);
  }
  free(x);
  fclose(f);
  return 0;
}

// Returns 0 on a match, 1 on a mismatch or when there is no converter, and 2 for a wrong argument
// count.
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
  // Must come before the stream check, which reads expected * ch samples from got without knowing
  // its length.
  if (out_count != expected * (size_t)ch) {
    fprintf(stderr, "output holds %zu frames, expected %zu\n", out_count / (size_t)ch, expected);
    return 1;
  }
  /* Silence past the input covers what aplay pads its last period with. */
  size_t ref_frames = 0;
  // For 1000 input frames the pad is 500 + 4096 = 4596, so the library gets three blocks of 2040
  // frames.
  int16_t* ref = mulo_test_library_stream(mulo_test_quality(argv[5]), in_rate, out_rate, ch, in,
                                          in_count / (size_t)ch, in_count / (size_t)ch / 2 + 4096,
                                          &ref_frames);
  if (ref == NULL) {
    fprintf(stderr, "no %s converter for %d -> %d Hz, %d channels in this build\n", argv[5],
            (int)in_rate, (int)out_rate, (int)ch);
    return 1;
  }
  if (!mulo_test_is_delayed_stream(got, expected, ref, ref_frames, delay, ch, argv[8])) {
    return 1;
  }
  printf("%zu frames equal the library's stream after %zu frames of delay\n", expected, delay);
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
  // Only argv[1] is needed here, as compare checks the full count itself; gen with a wrong count
  // falls through to the usage text.
  if (argc >= 2 && strcmp(argv[1], "compare") == 0) {
    return compare(argc, argv);
  }
  fprintf(stderr,
          "usage: mulo_alsa_ref gen FILE RATE CHANNELS FRAMES SEED\n"
          "       mulo_alsa_ref compare IN_RATE OUT_RATE CHANNELS QUALITY DELAY INPUT OUTPUT "
          "FRAMES\n");
  return 2;
}
