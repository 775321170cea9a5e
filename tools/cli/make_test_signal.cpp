// SPDX-License-Identifier: MIT
// zir-test-signal: writes a test file for trying the converter: an
// exponential sine sweep (chirp) from 50 Hz to 45 % of the rate at -6 dBFS,
// with 10 ms fades; in stereo the right channel sweeps down instead of up.
//
//   zir-test-signal [-r RATE] [-c CHANNELS] [-s SECONDS] OUTPUT
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  int rate = 48000;
  int channels = 1;
  double seconds = 3.0;
  int c;
  while ((c = getopt(argc, argv, "r:c:s:")) != -1) {
    switch (c) {
      case 'r':
        rate = std::atoi(optarg);
        break;
      case 'c':
        channels = std::atoi(optarg);
        break;
      case 's':
        seconds = std::atof(optarg);
        break;
      default:
        std::fprintf(stderr,
                     "usage: zir-test-signal [-r RATE] [-c CHANNELS] [-s SECONDS] OUTPUT\n");
        return 2;
    }
  }
  if (optind + 1 != argc || rate < 1000 || channels < 1 || channels > 2 || !(seconds > 0.05) ||
      seconds > 3600.0) {
    std::fprintf(stderr, "usage: zir-test-signal [-r RATE] [-c CHANNELS] [-s SECONDS] OUTPUT\n");
    return 2;
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(argv[optind], SFM_WRITE, &info);
  if (f == nullptr) {
    std::fprintf(stderr, "zir-test-signal: cannot write '%s': %s\n", argv[optind],
                 sf_strerror(nullptr));
    return 5;
  }
  const double pi = 3.14159265358979323846;
  const long frames = std::lround(seconds * rate);
  const double f0 = 50.0;
  const double f1 = 0.45 * rate;
  const double k = std::log(f1 / f0);
  const double fade = 0.01 * rate;
  std::vector<short> buf(static_cast<std::size_t>(frames) * channels);
  for (long i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // Phase of f0 * exp(k t / T), integrated.
    const double up = 2.0 * pi * f0 * seconds / k * (std::exp(k * t / seconds) - 1.0);
    const double down = 2.0 * pi * f1 * seconds / -k * (std::exp(-k * t / seconds) - 1.0);
    double g = 0.5;
    const double from_start = static_cast<double>(i);
    const double to_end = static_cast<double>(frames - 1 - i);
    if (from_start < fade) g *= from_start / fade;
    if (to_end < fade) g *= to_end / fade;
    buf[static_cast<std::size_t>(i) * channels] =
        static_cast<short>(std::lround(32767.0 * g * std::sin(up)));
    if (channels == 2) {
      buf[static_cast<std::size_t>(i) * 2 + 1] =
          static_cast<short>(std::lround(32767.0 * g * std::sin(down)));
    }
  }
  const bool ok = sf_writef_short(f, buf.data(), frames) == frames;
  sf_close(f);
  if (!ok) {
    std::fprintf(stderr, "zir-test-signal: cannot write '%s'\n", argv[optind]);
    return 5;
  }
  return 0;
}
