// SPDX-License-Identifier: MIT
// The nominal walk of the x86 forms for one and two channels on tables
// larger than the first-level data cache, in the order of the rows (the SSE2 and AVX2
// units each include it and compile their own copy).
//
// In output order every output reads another row, and a table of many long
// rows (44100 -> 16000 HIGH: 160 rows of 2 x 120 taps, 77 KB) is fetched
// from the second-level cache again for every output, which bounds the walk
// by that bandwidth. At the nominal ratio output n + L reads the row of
// output n with its window S = L step_int + (step_frac >> 32) (= M) frames
// later, so this walk takes the outputs n0, n0 + L, n0 + 2L, ... of every
// channel in groups of four on one row (Form::acc with kHqOne rows: each row
// block loaded once for the four), for each n0 < L in turn; the outputs a
// row leaves over (fewer than four) go in groups of four of their own rows. Every output gets
// the window and row, and so the value, the output-order walk gives it, and
// the position ends where that walk leaves it.
#ifndef MULO_RES_HQ_WALK_X86_ROWS_H
#define MULO_RES_HQ_WALK_X86_ROWS_H

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "hq/hq_engine.h"
#include "hq/hq_walk.h"

namespace res {
namespace {

// Tables above this size take the row-order walk.
constexpr std::size_t kHqX86RowOrderBytes = 32u << 10;

// Rounds the four sums v (hi + (lo >> k)) as hq_walk.h does and stores the
// first count of them at out[n[j]].
inline void hq_round_scatter4(__m128i v, int16_t* out, const std::ptrdiff_t (&n)[kHqGroup],
                              int count) {
  v = _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(8192)), 14);
  alignas(16) int16_t tmp[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(tmp), _mm_packs_epi32(v, v));
  for (int j = 0; j < count; ++j) {
    out[n[j]] = tmp[j];
  }
}

// Whether the converter's block takes the row-order walk: one or two
// channels (with more, the shared walk already reads each row once for four
// channels of a frame), a table of several rows above the size, and outputs
// enough that most rows serve whole groups.
inline bool hq_x86_row_order(const HqConverter* s, int32_t in_frames) {
  const HqTable& t = *s->table;
  const int32_t ch = s->head.channels;
  return ch <= 2 && t.up > 1 && t.bytes > kHqX86RowOrderBytes &&
         static_cast<int64_t>(hq_output_count(s, in_frames)) * ch >= 4 * t.up;
}

// The outputs of one row, channel by channel, in groups of four; the first
// count of (windows, rows) q go to out[at[j]].
template <int kParts, bool kSpan, int kRows, typename Form>
__attribute__((always_inline)) inline void hq_x86_rows_group(const HqQuad& q,
                                                             const std::ptrdiff_t (&at)[kHqGroup],
                                                             const HqDims& d, int16_t* out,
                                                             int count) {
  hq_round_scatter4(Form::template acc<kParts, kSpan, kRows, kHqOwn>(q, d), out, at, count);
}

template <int kParts, bool kSpan, typename Form>
int32_t hq_x86_row_walk(HqConverter* s, int32_t in_frames, int16_t* out) {
  const HqTable& t = *s->table;
  const HqDims dims = {t.taps, kParts == 2 ? t.lo_bits : 0, kSpan ? t.hi_first : 0,
                       kSpan ? t.hi_end : t.taps};
  const int64_t up = t.up;
  const std::ptrdiff_t ch = s->head.channels;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(s->stride);
  // The step in 1 / L frames, and the position of output 0.
  const int64_t step = s->step_int * up + static_cast<int64_t>(s->step_frac >> 32);
  const int64_t phase0 = static_cast<int64_t>(s->pos_frac >> 32);
  const int16_t* const base = s->buf + s->pos_int;
  const std::ptrdiff_t ahead = static_cast<std::ptrdiff_t>(step);  // frames from n to n + L
  const int32_t count = hq_output_count(s, in_frames);
  // The outputs a row leaves over, gathered across rows.
  HqQuad rest;
  std::ptrdiff_t rest_at[kHqGroup];
  int rest_m = 0;
  for (int64_t n0 = 0; n0 < up && n0 < count; ++n0) {
    const int64_t p = phase0 + n0 * step;
    const int16_t* x = base + p / up;
    const int16_t* const r = t.rows + static_cast<std::ptrdiff_t>(p % up) * t.row_stride;
    HqQuad q;
    std::ptrdiff_t at[kHqGroup];
    int m = 0;
    std::ptrdiff_t n = static_cast<std::ptrdiff_t>(n0);
    if (ch == 1) {
      // Four outputs L apart a group, the quad a local of its own (kept in
      // registers).
      for (; n + 3 * up < count; n += 4 * up) {
        HqQuad g;
        std::ptrdiff_t g_at[kHqGroup];
        for (int j = 0; j < kHqGroup; ++j) {
          g.x[j] = x;
          g.r[j] = r;
          g_at[j] = n + j * up;
          x += ahead;
        }
        hq_x86_rows_group<kParts, kSpan, kHqOne, Form>(g, g_at, dims, out, kHqGroup);
      }
    }
    for (; n < count; n += up, x += ahead) {
      for (std::ptrdiff_t c = 0; c < ch; ++c) {
        q.x[m] = x + c * stride;
        q.r[m] = r;
        at[m] = n * ch + c;
        if (++m == kHqGroup) {
          hq_x86_rows_group<kParts, kSpan, kHqOne, Form>(q, at, dims, out, kHqGroup);
          m = 0;
        }
      }
    }
    for (int j = 0; j < m; ++j) {
      rest.x[rest_m] = q.x[j];
      rest.r[rest_m] = r;
      rest_at[rest_m] = at[j];
      if (++rest_m == kHqGroup) {
        hq_x86_rows_group<kParts, kSpan, kHqOwn, Form>(rest, rest_at, dims, out, kHqGroup);
        rest_m = 0;
      }
    }
  }
  if (rest_m > 0) {
    for (int j = rest_m; j < kHqGroup; ++j) {
      rest.x[j] = rest.x[0];
      rest.r[j] = rest.r[0];
    }
    hq_x86_rows_group<kParts, kSpan, kHqOwn, Form>(rest, rest_at, dims, out, rest_m);
  }
  const int64_t end = phase0 + static_cast<int64_t>(count) * step;
  s->pos_int += end / up;
  s->pos_frac = static_cast<uint64_t>(end % up) << 32;
  return count;
}

// The row-order walk with the high part over its span when that leaves out
// a quarter of the row (as hq_walk chooses).
template <int kParts, typename Form>
int32_t hq_x86_row_walk_of(HqConverter* s, int32_t in_frames, int16_t* out) {
  const HqTable& t = *s->table;
  if (kParts == 2 && 4 * (t.hi_end - t.hi_first) <= 3 * t.taps) {
    return hq_x86_row_walk<kParts, kParts == 2, Form>(s, in_frames, out);
  }
  return hq_x86_row_walk<kParts, false, Form>(s, in_frames, out);
}

// Form with the groups on one row taken by Dot::row4 on rows of kChunks
// blocks, the high part over blocks [kHi0, kHi1) (hq_walk_x86.h): straight
// code with the span's exact blocks, where Form::acc runs loops bound at
// run time over a span widened to its vectors. The outputs a row leaves
// over keep Form::acc.
template <typename Dot, typename Form, int kChunks, int kHi0, int kHi1>
struct HqX86RowShapeForm : Form {
  template <int kParts, bool kSpan, int kRows, int kWins>
  __attribute__((always_inline)) static inline __m128i acc(const HqQuad& q, const HqDims& d) {
    if constexpr (kRows == kHqOne) {
      typename Dot::Acc h[kHqGroup], l[kHqGroup];
      Dot::template row4<kParts, kChunks, kHi0, kHi1>(q.x, q.r[0], h, l);
      return Dot::template sum4<kParts>(h, l, d.k);
    } else {
      return Form::template acc<kParts, kSpan, kRows, kWins>(q, d);
    }
  }
};

// The row shapes the row-order walk is compiled for (HIGH 44100 -> 16000:
// 160 rows of 2 x 120 taps): parts, blocks of eight, the high part's blocks.
struct HqX86RowShape {
  int32_t parts, chunks, hi0, hi1;
};
constexpr HqX86RowShape kHqX86RowShapes[] = {{2, 15, 5, 11}};

template <typename Dot, typename Form, int kParts, std::size_t... kI>
HqBlockFn hq_x86_row_walk_in(const HqConverter* s, std::index_sequence<kI...>) {
  const HqTable& t = *s->table;
  if (t.taps % 8 != 0) {
    return nullptr;
  }
  const int32_t chunks = t.taps / 8;
  const int32_t hi0 = kParts == 2 ? t.hi_first / 8 : 0;
  const int32_t hi1 = kParts == 2 ? (t.hi_end + 7) / 8 : chunks;
  HqBlockFn fn = nullptr;
  // The first listed shape that matches sets fn.
  const bool found =
      ((kHqX86RowShapes[kI].parts == kParts && kHqX86RowShapes[kI].chunks == chunks &&
        kHqX86RowShapes[kI].hi0 == hi0 && kHqX86RowShapes[kI].hi1 == hi1 &&
        (fn = hq_x86_row_walk<kParts, kParts == 2,
                              HqX86RowShapeForm<Dot, Form, kHqX86RowShapes[kI].chunks,
                                                kHqX86RowShapes[kI].hi0, kHqX86RowShapes[kI].hi1>>,
         true)) ||
       ...);
  static_cast<void>(found);
  return fn;
}

// The row-order walk compiled for the converter's row shape, or nullptr.
template <typename Dot, typename Form, int kParts>
HqBlockFn hq_x86_row_walk_for(const HqConverter* s) {
  return hq_x86_row_walk_in<Dot, Form, kParts>(
      s, std::make_index_sequence<sizeof(kHqX86RowShapes) / sizeof(kHqX86RowShapes[0])>{});
}

}  // namespace
}  // namespace res

#endif  // MULO_RES_HQ_WALK_X86_ROWS_H
