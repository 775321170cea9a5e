// SPDX-License-Identifier: MIT
// In-place gain on 16-bit samples or 32-bit sample words.
//
// Every sample x becomes 2 * floor(x * g / 65536) for the signed Q15 gain g,
// which approximates x * g / 32768 with the lowest bit cleared. There is no
// saturation: the single product that leaves the sample range (the most
// negative sample times -1.0) wraps to the most negative value, computed in
// unsigned arithmetic. Both loops are written so that the compiler turns them
// into vector code (a high-half multiply for 16-bit samples, 16-bit halves of
// each word for 32-bit words); they stay valid plain loops.
#include <cstdint>

#include "mulo_res_linear.h"

namespace res {
namespace {

void scale16(int16_t* data, int32_t n, int16_t g) {
  for (int32_t i = 0; i < n; ++i) {
    // |x * g| <= 2^30: exact in int32.
    const int32_t p = static_cast<int32_t>(data[i]) * g;
    const uint32_t y = static_cast<uint32_t>(p >> 16) << 1;
    data[i] = static_cast<int16_t>(static_cast<uint16_t>(y));
  }
}

void scale32(int32_t* data, int32_t n, int16_t g) {
  for (int32_t i = 0; i < n; ++i) {
    // x = hi * 65536 + lo with hi signed and 0 <= lo < 65536, so
    // floor(x * g / 65536) = hi * g + floor(lo * g / 65536). Both products
    // fit in int32 (|lo * g| < 2^31, |hi * g| <= 2^30), and the sum lies
    // within -2^30 - 2^15 .. 2^30, so no 64-bit product is needed.
    const uint32_t x = static_cast<uint32_t>(data[i]);
    const int32_t hi = static_cast<int32_t>(data[i]) >> 16;
    const int32_t lo = static_cast<int32_t>(x & 0xFFFFu);
    const int32_t q = hi * g + ((lo * g) >> 16);
    // Doubling 2^30 (x = -2^31, g = -32768) wraps to -2^31.
    data[i] = static_cast<int32_t>(static_cast<uint32_t>(q) << 1);
  }
}

}  // namespace
}  // namespace res

extern "C" void RES_volume_process_frame(void* data, int32_t count_a, int32_t bit_width,
                                         int32_t count_b, int32_t gain) {
  // The number of samples is the product of the two counts. A product that is
  // not a positive int32 (zero, negative, or beyond 2^31 - 1, where a 32-bit
  // product would wrap to an unrelated count) counts no samples.
  const int64_t product = static_cast<int64_t>(count_a) * static_cast<int64_t>(count_b);
  if (product < 1 || product > INT32_MAX || data == nullptr) {
    return;
  }
  const auto n = static_cast<int32_t>(product);
  // Only the low 16 bits of gain count, read as a signed Q15 factor.
  const auto g = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(gain) & 0xFFFFu));
  if (bit_width == 16) {
    res::scale16(static_cast<int16_t*>(data), n, g);
  } else {
    res::scale32(static_cast<int32_t*>(data), n, g);
  }
}
