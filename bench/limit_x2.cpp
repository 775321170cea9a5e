// SPDX-License-Identifier: MIT
#include "limit_x2.h"

#include <cmath>
#include <cstring>

namespace bench {

void make_limit_coefs(LimitCoefs& c) {
  // 64-tap windowed-sinc low-pass at a quarter of the output rate, gain 2
  // (interpolation by 2), split into its even and odd taps.
  constexpr int kLen = 2 * kLimitTaps;
  const double pi = 3.14159265358979323846;
  for (int n = 0; n < kLen; ++n) {
    const double t = n - (kLen - 1) / 2.0;
    const double sinc = std::sin(pi * t / 2.0) / (pi * t / 2.0);
    const double w = 0.42 - 0.5 * std::cos(2 * pi * (n + 0.5) / kLen) +
                     0.08 * std::cos(4 * pi * (n + 0.5) / kLen);
    const double h = sinc * w;  // gain 2 at DC: sum over both phases
    c.phase[n % 2][n / 2] = static_cast<int16_t>(std::lrint(h * 32768.0 * 0.98));
  }
  for (int p = 0; p < 2; ++p) {
    for (int m = 0; m < kLimitTaps / 2; ++m) {
      for (int l = 0; l < 8; ++l) {
        c.pairs[p][m][2 * l] = c.phase[p][2 * m];
        c.pairs[p][m][2 * l + 1] = c.phase[p][2 * m + 1];
      }
    }
  }
}

void limit_x2_scalar(const int16_t* work, int32_t in_frames, const LimitCoefs& c, int16_t* out) {
  for (int32_t i = 0; i < in_frames; ++i) {
    for (int p = 0; p < 2; ++p) {
      uint32_t acc = 0;  // exact products, sum modulo 2^32
      for (int j = 0; j < kLimitTaps; ++j) {
        acc += static_cast<uint32_t>(static_cast<int32_t>(c.phase[p][j]) * work[i + j]);
      }
      const int32_t r = static_cast<int32_t>(acc + 16384u) >> 15;
      out[2 * i + p] = static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
    }
  }
}

}  // namespace bench
