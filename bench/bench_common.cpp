// SPDX-License-Identifier: MIT
#include "bench_common.h"

#include <cmath>

namespace bench {

int32_t Converter::max_out(int32_t frames) const {
  // Every peer writes at most ceil(frames * out / in) frames per call plus
  // what it held back from earlier calls; a generous margin covers both.
  const int64_t n =
      (static_cast<int64_t>(frames) * case_.out_rate + case_.in_rate - 1) / case_.in_rate;
  return static_cast<int32_t>(n + 1024);
}

std::vector<int16_t> make_signal(int32_t frames, int32_t channels, int32_t rate) {
  std::vector<int16_t> v(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  const double pi = 3.14159265358979323846;
  uint32_t lcg = 12345u;
  for (int32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    for (int32_t c = 0; c < channels; ++c) {
      lcg = lcg * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(lcg >> 8) / 16777216.0 - 0.5) * 0.05;
      const double f = 440.0 * (c + 1);
      const double x = 0.25 * std::sin(2 * pi * f * t) + 0.15 * std::sin(2 * pi * 1234.5 * t + c) +
                       0.05 * std::sin(2 * pi * 3100.0 * t) + noise;
      v[static_cast<std::size_t>(i * channels + c)] = static_cast<int16_t>(std::lrint(x * 32767.0));
    }
  }
  return v;
}

std::vector<Impl> all_impls() {
  std::vector<Impl> impls;
  add_ours(impls);
#ifdef MULO_BENCH_HAVE_SPEEXDSP
  add_speexdsp(impls);
#endif
#ifdef MULO_BENCH_HAVE_SAMPLERATE
  add_samplerate(impls);
#endif
#ifdef MULO_BENCH_HAVE_SOXR
  add_soxr(impls);
#endif
#ifdef MULO_BENCH_HAVE_SWRESAMPLE
  add_swresample(impls);
#endif
#ifdef MULO_BENCH_HAVE_ZITA
  add_zita(impls);
#endif
  return impls;
}

void to_float(const int16_t* in, float* out, int32_t n) {
  constexpr float k = 1.0f / 32768.0f;
  for (int32_t i = 0; i < n; ++i) {
    out[i] = static_cast<float>(in[i]) * k;
  }
}

void to_int16(const float* in, int16_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    float x = in[i] * 32768.0f;
    x = x > 32767.0f ? 32767.0f : (x < -32768.0f ? -32768.0f : x);
    // Round half away from zero with a plain truncating conversion, which the
    // compiler turns into vector code (lrintf would stay a scalar call).
    out[i] = static_cast<int16_t>(static_cast<int32_t>(x + (x >= 0.0f ? 0.5f : -0.5f)));
  }
}

}  // namespace bench
