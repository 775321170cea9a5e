// SPDX-License-Identifier: MIT
// Floating-point samples to and from 16-bit values, as the command-line tool
// reads floating-point files: full scale 1.0 = 32768, rounded to the nearest
// value (halves to even), anything at or past full scale clipped and counted,
// NaN read as 0 and counted.
#ifndef MULO_RES_PY_SAMPLES_H
#define MULO_RES_PY_SAMPLES_H

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace mulo_py {

// Writes n converted samples to out; returns how many were clipped.
template <typename T>
int64_t float_to_int16(const T* in, std::size_t n, int16_t* out) {
  int64_t clipped = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(in[i]) * 32768.0;
    if (std::isnan(x)) {
      out[i] = 0;
      ++clipped;
    } else if (x >= 32767.5) {
      out[i] = INT16_MAX;
      ++clipped;
    } else if (x < -32768.5) {
      out[i] = INT16_MIN;
      ++clipped;
    } else {
      out[i] = static_cast<int16_t>(std::lrint(x));
    }
  }
  return clipped;
}

template <typename T>
void int16_to_float(const int16_t* in, std::size_t n, T* out) {
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<T>(static_cast<double>(in[i]) / 32768.0);
  }
}

}  // namespace mulo_py

#endif
