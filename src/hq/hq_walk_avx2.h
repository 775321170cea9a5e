// SPDX-License-Identifier: MIT
// The nominal walk of the AVX2 form for one and two channels on rows whose
// length is fixed at compile time (included by the AVX2 unit only, which is
// compiled with -mavx2).
//
// The shared walk (hq_walk.h) hands the form quads of pointers and runs
// loops whose bounds it reads at run time; on short rows (the rising pairs:
// a few multiplies an output) those loops, the quad and the spilled walk
// state cost more than the products. Here the row length and the high
// part's span are template constants: each output is one straight run of
// loads and vpmaddwd over its window, the walk state stays in registers,
// and four outputs are reduced together. The values are those of hq_walk.h:
// every part's dot product is exact in 32 bits whatever the order of
// summation (hq_table.h), and the high part is zero outside its span.
#ifndef MULO_RES_HQ_WALK_AVX2_H
#define MULO_RES_HQ_WALK_AVX2_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/simd/res_simd_avx2.h"
#include "hq/hq_engine.h"
#include "hq/hq_walk.h"
#include "hq/hq_x86.h"

namespace res {
namespace {

// The dot products of the window x with the row r of kChunks blocks of
// eight taps, as vectors of partial sums: the high part (the only one with
// one part) over blocks [kHi0, kHi1) - kHi0 even, so that its products use
// the window's 16-tap loads - and the low part over the whole row.
template <int kParts, int kChunks, int kHi0, int kHi1>
__attribute__((always_inline)) inline void avx2_row_dot(const int16_t* x, const int16_t* r,
                                                        __m256i& hi, __m256i& lo) {
  static_assert(kHi0 % 2 == 0 && kHi0 <= kHi1 && kHi1 <= kChunks, "span of whole blocks");
  constexpr int kTaps = 8 * kChunks;
  constexpr int kWide = kChunks / 2;
  __m256i xv[kWide > 0 ? kWide : 1];
#pragma GCC unroll 16
  for (int b = 0; b < kWide; ++b) {
    xv[b] = simd::load256(x + 16 * b);
  }
  __m128i xt = _mm_setzero_si128();
  if (kChunks % 2 == 1) {
    xt = simd::load128(x + 16 * kWide);
  }
  // The eight taps of block c (even) when the block after it is not added.
  auto half = [&](int c) __attribute__((always_inline)) {
    return c / 2 < kWide ? _mm256_castsi256_si128(xv[c / 2]) : xt;
  };
  hi = _mm256_setzero_si256();
#pragma GCC unroll 16
  for (int c = kHi0; c < kHi1; c += 2) {
    if (c + 1 < kHi1) {
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(xv[c / 2], simd::load256(r + 8 * c)));
    } else {
      hi = _mm256_add_epi32(
          hi, _mm256_zextsi128_si256(_mm_madd_epi16(half(c), simd::load128(r + 8 * c))));
    }
  }
  lo = _mm256_setzero_si256();
  if (kParts == 2) {
#pragma GCC unroll 16
    for (int c = 0; c < kChunks; c += 2) {
      if (c + 1 < kChunks) {
        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(xv[c / 2], simd::load256(r + kTaps + 8 * c)));
      } else {
        lo = _mm256_add_epi32(
            lo, _mm256_zextsi128_si256(_mm_madd_epi16(half(c), simd::load128(r + kTaps + 8 * c))));
      }
    }
  }
}

// Rounds and stores the first count of four outputs from their partial
// sums. With two parts both parts are reduced together: the pairwise sums
// of the high and the low vectors in one register, [hi0..hi3 | lo0..lo3].
template <int kParts>
__attribute__((always_inline)) inline void avx2_end4(const __m256i (&h)[kHqGroup],
                                                     const __m256i (&l)[kHqGroup], int32_t k,
                                                     int16_t* out, int count) {
  if (kParts == 1) {
    hq_round_store4(simd::reduce4(h[0], h[1], h[2], h[3]), out, count);
    return;
  }
  const __m256i a = _mm256_hadd_epi32(_mm256_hadd_epi32(h[0], h[1]), _mm256_hadd_epi32(h[2], h[3]));
  const __m256i b = _mm256_hadd_epi32(_mm256_hadd_epi32(l[0], l[1]), _mm256_hadd_epi32(l[2], l[3]));
  const __m256i both = _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                                        _mm256_permute2x128_si256(a, b, 0x31));
  hq_round_store4(hq_join_parts(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1), k),
                  out, count);
}

// The nominal walk of one or two channels on rows of the shape above: the
// same positions and rows as hq_walk_span, the same outputs in the same
// places. The walk keeps the window and the row as pointers; kStill: the
// window moves only when the row wraps (step_int 0, every rising pair).
template <int kParts, int kChunks, int kHi0, int kHi1, bool kStill>
int32_t avx2_walk(HqConverter* s, int32_t in_frames, int16_t* out) {
  const HqTable& t = *s->table;
  const int32_t k = kParts == 2 ? t.lo_bits : 0;
  const int16_t* const rows = t.rows;
  const std::ptrdiff_t row_stride = t.row_stride;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(s->stride);
  const int16_t* const buf = s->buf;
  const std::ptrdiff_t step_int = kStill ? 0 : static_cast<std::ptrdiff_t>(s->step_int);
  const std::ptrdiff_t row_step = static_cast<std::ptrdiff_t>(s->step_frac >> 32) * row_stride;
  const std::ptrdiff_t rows_size = static_cast<std::ptrdiff_t>(t.up) * row_stride;
  const int16_t* const rows_end = rows + rows_size;
  const int16_t* x = buf + static_cast<std::ptrdiff_t>(s->pos_int);
  const int16_t* r = rows + static_cast<std::ptrdiff_t>(s->pos_frac >> 32) * row_stride;
  const int32_t count = hq_output_count(s, in_frames);
  auto advance = [&]() __attribute__((always_inline)) {
    r += row_step;
    if (!kStill) {
      x += step_int;
    }
    if (r >= rows_end) {
      r -= rows_size;
      ++x;
    }
  };
  __m256i h[kHqGroup], l[kHqGroup];
  int32_t n = 0;
  if (s->head.channels == 1) {
    // Four consecutive outputs a group.
    for (; n + kHqGroup <= count; n += kHqGroup) {
      hq_each4([&](auto jc) __attribute__((always_inline)) {
        constexpr int j = decltype(jc)::value;
        avx2_row_dot<kParts, kChunks, kHi0, kHi1>(x, r, h[j], l[j]);
        advance();
      });
      avx2_end4<kParts>(h, l, k, out + n, kHqGroup);
    }
    if (n < count) {
      const int m = count - n;
      for (int j = 0; j < kHqGroup; ++j) {
        h[j] = l[j] = _mm256_setzero_si256();
        if (j < m) {
          avx2_row_dot<kParts, kChunks, kHi0, kHi1>(x, r, h[j], l[j]);
          advance();
        }
      }
      avx2_end4<kParts>(h, l, k, out + n, m);
    }
  } else {
    // Two consecutive frames of both channels a group, then a last frame.
    auto frame = [&](__m256i & h0, __m256i & l0, __m256i & h1, __m256i & l1)
        __attribute__((always_inline)) {
      avx2_row_dot<kParts, kChunks, kHi0, kHi1>(x, r, h0, l0);
      avx2_row_dot<kParts, kChunks, kHi0, kHi1>(x + stride, r, h1, l1);
      advance();
    };
    for (; n + 2 <= count; n += 2) {
      frame(h[0], l[0], h[1], l[1]);
      frame(h[2], l[2], h[3], l[3]);
      avx2_end4<kParts>(h, l, k, out + static_cast<std::ptrdiff_t>(n) * 2, kHqGroup);
    }
    if (n < count) {
      frame(h[0], l[0], h[1], l[1]);
      h[2] = h[3] = l[2] = l[3] = _mm256_setzero_si256();
      avx2_end4<kParts>(h, l, k, out + static_cast<std::ptrdiff_t>(n) * 2, 2);
    }
  }
  s->pos_int = x - buf;
  s->pos_frac = static_cast<uint64_t>((r - rows) / row_stride) << 32;
  return count;
}

// A row shape the walk above is compiled for: blocks of eight taps and the
// high part's span in blocks (the whole row with one part), and its walks
// for windows that step and that stay (kStill).
struct Avx2Shape {
  int32_t chunks, hi0, hi1;
  HqBlockFn fn[2];
};

#define MULO_RES_AVX2_SHAPE(parts, chunks, hi0, hi1)                                      \
  {                                                                                       \
    chunks, hi0, hi1, {                                                                   \
      avx2_walk<parts, chunks, hi0, hi1, false>, avx2_walk<parts, chunks, hi0, hi1, true> \
    }                                                                                     \
  }

// The compiled shapes: the short rows of MEDIUM (one part, and two on the
// mild falling pairs) and HIGH's rising rows, with their span and over the
// whole row. A table of another span with a listed length takes the whole
// row for its high part (it is zero outside the span).
template <int kParts>
struct Avx2Shapes;

template <>
struct Avx2Shapes<1> {
  static constexpr Avx2Shape kList[] = {
      MULO_RES_AVX2_SHAPE(1, 2, 0, 2),
      MULO_RES_AVX2_SHAPE(1, 3, 0, 3),
      MULO_RES_AVX2_SHAPE(1, 4, 0, 4),
  };
};

template <>
struct Avx2Shapes<2> {
  static constexpr Avx2Shape kList[] = {
      MULO_RES_AVX2_SHAPE(2, 3, 0, 3), MULO_RES_AVX2_SHAPE(2, 4, 0, 4),
      MULO_RES_AVX2_SHAPE(2, 5, 0, 5), MULO_RES_AVX2_SHAPE(2, 6, 2, 6),
      MULO_RES_AVX2_SHAPE(2, 6, 0, 6), MULO_RES_AVX2_SHAPE(2, 7, 0, 6),
      MULO_RES_AVX2_SHAPE(2, 7, 0, 7), MULO_RES_AVX2_SHAPE(2, 8, 2, 6),
      MULO_RES_AVX2_SHAPE(2, 8, 0, 8),
  };
};

#undef MULO_RES_AVX2_SHAPE

// The walk compiled for the converter's table, or nullptr: one or two
// channels on a row of a listed length. The span is widened to whole pairs
// of blocks inside the row (the high part is zero there too), so that its
// products take the window's 16-tap loads.
template <int kParts>
HqBlockFn avx2_walk_for(const HqConverter* s) {
  const HqTable& t = *s->table;
  if (s->head.channels > 2 || t.taps % 8 != 0) {
    return nullptr;
  }
  const int32_t chunks = t.taps / 8;
  int32_t hi0 = 0, hi1 = chunks;
  if (kParts == 2) {
    hi0 = (t.hi_first / 8) & ~1;
    hi1 = (t.hi_end / 8 + 1) & ~1;
    hi1 = hi1 < chunks ? hi1 : chunks;
  }
  const int still = s->step_int == 0 ? 1 : 0;
  HqBlockFn whole = nullptr;
  for (const Avx2Shape& shape : Avx2Shapes<kParts>::kList) {
    if (shape.chunks != chunks) {
      continue;
    }
    if (shape.hi0 == hi0 && shape.hi1 == hi1) {
      return shape.fn[still];
    }
    if (shape.hi0 == 0 && shape.hi1 == chunks) {
      whole = shape.fn[still];
    }
  }
  return whole;
}

}  // namespace
}  // namespace res

#endif  // MULO_RES_HQ_WALK_AVX2_H
