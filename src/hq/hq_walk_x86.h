// SPDX-License-Identifier: MIT
// The nominal walk of the x86 forms on rows whose length is fixed at
// compile time. The SSE2 and AVX2 units each include it and compile their
// own copy, with their own Dot:
//   Dot::Acc                                    a vector of partial sums
//   Dot::zero()
//   Dot::row<kParts, kChunks, kHi0, kHi1>(x, r, hi, lo)
//       the partial sums of window x with row r of kChunks blocks of eight
//       taps: the high part (the only one with one part) over blocks
//       [kHi0, kHi1) (kHi0 even), the low part over the whole row
//   Dot::row4<kParts, kChunks, kHi0, kHi1>(x, r, h, l)
//       the same for the four windows x[0..3] on one row r, each block of
//       the row loaded once for the four
//   Dot::sum4<kParts>(h, l, k)
//       hi_j + (lo_j >> k) of the four outputs, reduced into one vector
//   Dot::end4<kParts>(h, l, k, out, count)
//       stores the first count of out[j] = sat16((hi_j + (lo_j >> k) + 2^13) >> 14)
//
// The shared walk (hq_walk.h) hands the form quads of pointers and runs
// loops whose bounds it reads at run time; on short rows (the rising pairs:
// a few multiplies an output) those loops, the quad and the spilled walk
// state cost more than the products. Here the row length and the high
// part's span are template constants: each output is one straight run of
// loads and multiply-adds over its window, the walk state stays in
// registers, and four outputs are reduced together. The values are those of
// hq_walk.h: every part's dot product is exact in 32 bits whatever the order
// of summation (hq_table.h), and the high part is zero outside its span.
#ifndef MULO_RES_HQ_WALK_X86_H
#define MULO_RES_HQ_WALK_X86_H

#include <cstddef>
#include <cstdint>

#include "hq/hq_engine.h"
#include "hq/hq_walk.h"

namespace res {
namespace {

// The nominal walk on rows of kChunks blocks of
// eight taps, the high part over blocks [kHi0, kHi1): the same positions and
// rows as hq_walk_span, the same outputs in the same places. The walk keeps the window and the row
// as pointers; kStill: the window moves only when the row wraps (step_int 0, every rising pair).
template <typename Dot, int kParts, int kChunks, int kHi0, int kHi1, bool kStill>
int32_t hq_x86_walk(HqConverter* s, int32_t in_frames, int16_t* out) {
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
  typename Dot::Acc h[kHqGroup], l[kHqGroup];
  int32_t n = 0;
  if (s->head.channels == 1) {
    // Four consecutive outputs a group.
    for (; n + kHqGroup <= count; n += kHqGroup) {
      hq_each4([&](auto jc) __attribute__((always_inline)) {
        constexpr int j = decltype(jc)::value;
        Dot::template row<kParts, kChunks, kHi0, kHi1>(x, r, h[j], l[j]);
        advance();
      });
      Dot::template end4<kParts>(h, l, k, out + n, kHqGroup);
    }
    if (n < count) {
      const int m = count - n;
      for (int j = 0; j < kHqGroup; ++j) {
        h[j] = l[j] = Dot::zero();
        if (j < m) {
          Dot::template row<kParts, kChunks, kHi0, kHi1>(x, r, h[j], l[j]);
          advance();
        }
      }
      Dot::template end4<kParts>(h, l, k, out + n, m);
    }
  } else if (s->head.channels == 2) {
    // Two consecutive frames of both channels a group, then a last frame.
    auto frame = [&](typename Dot::Acc & h0, typename Dot::Acc & l0, typename Dot::Acc & h1,
                     typename Dot::Acc & l1) __attribute__((always_inline)) {
      Dot::template row<kParts, kChunks, kHi0, kHi1>(x, r, h0, l0);
      Dot::template row<kParts, kChunks, kHi0, kHi1>(x + stride, r, h1, l1);
      advance();
    };
    for (; n + 2 <= count; n += 2) {
      frame(h[0], l[0], h[1], l[1]);
      frame(h[2], l[2], h[3], l[3]);
      Dot::template end4<kParts>(h, l, k, out + static_cast<std::ptrdiff_t>(n) * 2, kHqGroup);
    }
    if (n < count) {
      frame(h[0], l[0], h[1], l[1]);
      h[2] = h[3] = l[2] = l[3] = Dot::zero();
      Dot::template end4<kParts>(h, l, k, out + static_cast<std::ptrdiff_t>(n) * 2, 2);
    }
  } else {
    // Every channel of one output frame, four channels a group, all on the
    // frame's row.
    const int32_t ch = s->head.channels;
    for (; n < count; ++n) {
      int16_t* const dst = out + static_cast<std::ptrdiff_t>(n) * ch;
      int32_t c = 0;
      for (; c + kHqGroup <= ch; c += kHqGroup) {
        hq_each4([&](auto jc) __attribute__((always_inline)) {
          constexpr int j = decltype(jc)::value;
          Dot::template row<kParts, kChunks, kHi0, kHi1>(x + (c + j) * stride, r, h[j], l[j]);
        });
        Dot::template end4<kParts>(h, l, k, dst + c, kHqGroup);
      }
      if (c < ch) {
        const int m = ch - c;
        for (int j = 0; j < kHqGroup; ++j) {
          h[j] = l[j] = Dot::zero();
          if (j < m) {
            Dot::template row<kParts, kChunks, kHi0, kHi1>(x + (c + j) * stride, r, h[j], l[j]);
          }
        }
        Dot::template end4<kParts>(h, l, k, dst + c, m);
      }
      advance();
    }
  }
  s->pos_int = x - buf;
  s->pos_frac = static_cast<uint64_t>((r - rows) / row_stride) << 32;
  return count;
}

// The walk of a table of one row (integer decimation: every output on row
// 0, its window step_int frames after the last one's) for one and two
// channels: four windows a group on the row, which is loaded once for them.
template <typename Dot, int kParts, int kChunks, int kHi0, int kHi1>
int32_t hq_x86_one_row_walk(HqConverter* s, int32_t in_frames, int16_t* out) {
  const HqTable& t = *s->table;
  const int32_t k = kParts == 2 ? t.lo_bits : 0;
  const int16_t* const r = t.rows;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(s->stride);
  const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(s->step_int);
  const int16_t* x = s->buf + static_cast<std::ptrdiff_t>(s->pos_int);
  const int32_t count = hq_output_count(s, in_frames);
  typename Dot::Acc h[kHqGroup], l[kHqGroup];
  int32_t n = 0;
  if (s->head.channels == 1) {
    for (; n + kHqGroup <= count; n += kHqGroup) {
      const int16_t* const xs[kHqGroup] = {x, x + step, x + 2 * step, x + 3 * step};
      Dot::template row4<kParts, kChunks, kHi0, kHi1>(xs, r, h, l);
      Dot::template end4<kParts>(h, l, k, out + n, kHqGroup);
      x += kHqGroup * step;
    }
    if (n < count) {
      const int m = count - n;
      const int16_t* xs[kHqGroup];
      for (int j = 0; j < kHqGroup; ++j) {
        xs[j] = x + (j < m ? j : 0) * step;
      }
      Dot::template row4<kParts, kChunks, kHi0, kHi1>(xs, r, h, l);
      Dot::template end4<kParts>(h, l, k, out + n, m);
      x += m * step;
    }
  } else {
    // Two frames of both channels a group.
    for (; n + 2 <= count; n += 2) {
      const int16_t* const xs[kHqGroup] = {x, x + stride, x + step, x + step + stride};
      Dot::template row4<kParts, kChunks, kHi0, kHi1>(xs, r, h, l);
      Dot::template end4<kParts>(h, l, k, out + static_cast<std::ptrdiff_t>(n) * 2, kHqGroup);
      x += 2 * step;
    }
    if (n < count) {
      const int16_t* const xs[kHqGroup] = {x, x + stride, x, x + stride};
      Dot::template row4<kParts, kChunks, kHi0, kHi1>(xs, r, h, l);
      Dot::template end4<kParts>(h, l, k, out + static_cast<std::ptrdiff_t>(n) * 2, 2);
      x += step;
    }
  }
  s->pos_int = x - s->buf;
  return count;
}

// A row shape the walk above is compiled for: blocks of eight taps and the
// high part's span in blocks (the whole row with one part), and its walks
// for windows that step and that stay (kStill).
struct HqX86Shape {
  int32_t chunks, hi0, hi1;
  HqBlockFn fn[2];
};

#define MULO_RES_X86_SHAPE(parts, chunks, hi0, hi1)       \
  {                                                       \
    chunks, hi0, hi1, {                                   \
      hq_x86_walk<Dot, parts, chunks, hi0, hi1, false>,   \
          hq_x86_walk<Dot, parts, chunks, hi0, hi1, true> \
    }                                                     \
  }

// The compiled shapes: the short rows of MEDIUM (one part, and two on the
// mild falling pairs) and HIGH's rising rows, with their span and over the
// whole row. A table of another span with a listed length takes the whole
// row for its high part (it is zero outside the span). Longer rows take
// the one-row walk below (decimation by two), the row-order walk
// (hq_walk_x86_rows.h) or the shared walk: there the products outweigh the
// walk, and this walk, one output at a time, would load each row block once
// for every output (fewer instructions than the shared walk's groups on one
// row, but more time).
template <typename Dot, int kParts>
struct HqX86Shapes;

template <typename Dot>
struct HqX86Shapes<Dot, 1> {
  static constexpr HqX86Shape kList[] = {
      MULO_RES_X86_SHAPE(1, 2, 0, 2),
      MULO_RES_X86_SHAPE(1, 3, 0, 3),
      MULO_RES_X86_SHAPE(1, 4, 0, 4),
  };
};

template <typename Dot>
struct HqX86Shapes<Dot, 2> {
  static constexpr HqX86Shape kList[] = {
      MULO_RES_X86_SHAPE(2, 3, 0, 3), MULO_RES_X86_SHAPE(2, 4, 0, 4),
      MULO_RES_X86_SHAPE(2, 5, 0, 5), MULO_RES_X86_SHAPE(2, 6, 2, 4),
      MULO_RES_X86_SHAPE(2, 6, 2, 6), MULO_RES_X86_SHAPE(2, 6, 0, 6),
      MULO_RES_X86_SHAPE(2, 7, 0, 6), MULO_RES_X86_SHAPE(2, 7, 0, 7),
      MULO_RES_X86_SHAPE(2, 8, 2, 6), MULO_RES_X86_SHAPE(2, 8, 0, 8),
  };
};

#undef MULO_RES_X86_SHAPE

// The longer rows of tables of one row compiled for one and two channels
// (HIGH's decimation by two), with the span in whole blocks of eight: the
// forms' row4 lays its loads out along the span.
struct HqX86OneRowShape {
  int32_t parts, chunks, hi0, hi1;
  int32_t min_channels;  // 2: stereo only (mono keeps the shared walk, as fast there)
  HqBlockFn fn;
};

template <typename Dot>
struct HqX86OneRowShapes {
  static constexpr HqX86OneRowShape kList[] = {
      {2, 11, 3, 9, 1, hq_x86_one_row_walk<Dot, 2, 11, 3, 9>},
      {2, 16, 3, 13, 2, hq_x86_one_row_walk<Dot, 2, 16, 3, 13>},
      {2, 32, 6, 26, 2, hq_x86_one_row_walk<Dot, 2, 32, 6, 26>},
  };
};

// The walk compiled for the converter's table, or nullptr: a row of a
// listed length. For the walk above the span is widened to whole pairs of
// blocks inside the row (the high part is zero there too), so that the AVX2
// products take the window's 16-tap loads; the one-row walk takes it in
// whole blocks.
template <typename Dot, int kParts>
HqBlockFn hq_x86_walk_for(const HqConverter* s) {
  const HqTable& t = *s->table;
  if (t.taps % 8 != 0) {
    return nullptr;
  }
  const int32_t chunks = t.taps / 8;
  int32_t hi0 = 0, hi1 = chunks;
  if (kParts == 2) {
    hi0 = (t.hi_first / 8) & ~1;
    hi1 = (t.hi_end / 8 + 1) & ~1;
    hi1 = hi1 < chunks ? hi1 : chunks;
  }
  if (t.up == 1 && s->head.channels <= 2) {
    const int32_t block0 = kParts == 2 ? t.hi_first / 8 : 0;
    const int32_t block1 = kParts == 2 ? (t.hi_end + 7) / 8 : chunks;
    for (const HqX86OneRowShape& shape : HqX86OneRowShapes<Dot>::kList) {
      if (shape.parts == kParts && shape.chunks == chunks && shape.hi0 == block0 &&
          shape.hi1 == block1 && s->head.channels >= shape.min_channels) {
        return shape.fn;
      }
    }
  }
  const int still = s->step_int == 0 ? 1 : 0;
  HqBlockFn whole = nullptr;
  for (const HqX86Shape& shape : HqX86Shapes<Dot, kParts>::kList) {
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

#endif  // MULO_RES_HQ_WALK_X86_H
