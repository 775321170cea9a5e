// SPDX-License-Identifier: MIT
// Plain scalar building blocks of the four polyphase kernels.
//
// Every output is the sum of two dot products over one channel: the past-side
// frames, nearest first, with the phase row and the future-side frames,
// nearest first, with the mirror row. The per-output dot product is one small
// function of (past pointer, future pointer, rows), templated on the taps and
// the channel stride, so that vector forms can replace it one for one. The
// scalar form here is the reference that every such form must match bit for
// bit. Sums are 32-bit words that wrap modulo 2^32 (unsigned arithmetic).
#ifndef MULO_RES_POLYPHASE_KERNEL_CORE_H
#define MULO_RES_POLYPHASE_KERNEL_CORE_H

#include <cstdint>

#include "core/res_fixed.h"
#include "polyphase/poly_record.h"
#include "polyphase/poly_state.h"

namespace res {

// Exact 16 x 16 products. `past` points at the nearest past sample of the
// channel, `future` at the nearest future one; frames are C values apart.
template <int T, int C>
inline uint32_t poly_dot16(const int16_t* past, const int16_t* future, const int16_t* phase_row,
                           const int16_t* mirror_row) {
  uint32_t acc = 0;
  for (int j = 0; j < T; j += 2) {
    acc += mul16(past[-j * C], phase_row[j]) + mul16(past[-(j + 1) * C], phase_row[j + 1]);
    acc += mul16(future[j * C], mirror_row[j]) + mul16(future[(j + 1) * C], mirror_row[j + 1]);
  }
  return acc;
}

// floor(x * c / 65536) as a 32-bit word: |x * c| < 2^46, so the quotient
// fits in 31 bits and its sign.
inline uint32_t mul_wide_q16(int32_t x, int16_t c) {
  const int64_t prod = static_cast<int64_t>(x) * c;
  return static_cast<uint32_t>(static_cast<int32_t>(prod >> 16));
}

// 32-bit samples with 16-bit coefficients, products as mul_wide_q16.
template <int T, int C>
inline uint32_t poly_dot_wide(const int32_t* past, const int32_t* future, const int16_t* phase_row,
                              const int16_t* mirror_row) {
  uint32_t acc = 0;
  for (int j = 0; j < T; j += 2) {
    acc += mul_wide_q16(past[-j * C], phase_row[j]) +
           mul_wide_q16(past[-(j + 1) * C], phase_row[j + 1]);
    acc += mul_wide_q16(future[j * C], mirror_row[j]) +
           mul_wide_q16(future[(j + 1) * C], mirror_row[j + 1]);
  }
  return acc;
}

// Conversion of a wide sum S to an output word: S' = S + round; when
// -2^30 <= S' < 2^30, ((S' >> shift) & mask) << left, else pos_sat or
// neg_sat by the sign of S'.
struct WideFormat {
  uint32_t round;
  int shift;
  uint32_t mask;
  int left;
  uint32_t pos_sat;
  uint32_t neg_sat;
};

inline uint32_t convert_wide(uint32_t sum, const WideFormat& f) {
  const uint32_t s = sum + f.round;
  const int32_t v = static_cast<int32_t>(s);
  if (v >= -(INT32_C(1) << 30) && v < (INT32_C(1) << 30)) {
    return (static_cast<uint32_t>(asr32(s, f.shift)) & f.mask) << f.left;
  }
  return v >= 0 ? f.pos_sat : f.neg_sat;
}

// Mono wide kernel: the result right-aligned in the low bit_width bits.
constexpr WideFormat kMonoWide16{16384, 15, 0xFFFFFFFFu, 0, 0x7FFFu, 0xFFFF8000u};
constexpr WideFormat kMonoWide18{4096, 13, 0x3FFFFu, 0, 0x1FFFFu, 0xFFFE0000u};
constexpr WideFormat kMonoWide20{1024, 11, 0xFFFFFu, 0, 0x7FFFFu, 0xFFF80000u};
constexpr WideFormat kMonoWide24{64, 7, 0xFFFFFFu, 0, 0x7FFFFFu, 0xFF800000u};
// Stereo wide kernel, every bit width: a 24-bit result in bits 8-31.
constexpr WideFormat kStereoWide{64, 7, 0xFFFFFFu, 8, 0x7FFFFF00u, 0x80000000u};

// The filter loop over one staged block, one output at a time: for every
// output whose future side is complete, sums[c] for each channel are handed
// to emit(index, sums). `buf` is the work buffer (history, then the block
// from hist_count on); n frames were staged. The phase follows each entry's
// next-phase field: this is the reference the vector forms are held to.
template <int T, int C, typename Sample, typename Dot, typename Emit>
inline int32_t poly_filter_block(NewResamplerState* s, const Sample* buf, int32_t n, Dot dot,
                                 Emit emit) {
  uint32_t sums[C] = {};
  auto sum = [&](int, int32_t p, const int16_t* phase_row, const int16_t* mirror_row) {
    for (int c = 0; c < C; ++c) {
      sums[c] = dot(buf + p - C + c, buf + p + c, phase_row, mirror_row);
    }
  };
  auto finish = [&](int, int32_t index) { emit(index, sums); };
  return poly_walk<T, C, 1, false>(s, n, sum, finish);
}

}  // namespace res

#endif
