// SPDX-License-Identifier: MIT
// The output walk of the high-quality engine, shared by every kernel form.
//
// The walk steps the position (see hq_engine.h) and hands the outputs to the
// form four at a time (four consecutive frames of one channel, two frames of
// two channels, or up to four channels of one frame), each as its window x[0 .. taps) and its row;
// the form's group(quad, taps, k, out, count) stores
//   out[j] = sat16((hi_j + (lo_j >> k) + 2^13) >> 14)
// where hi_j and lo_j are the exact dot products of window j with the row's
// high and low parts (lo_j = 0 with one part) and >> is arithmetic. The row
// bounds of hq_table.h keep every partial sum and the whole expression inside
// the signed 32-bit range whatever order a form adds in, so all forms give
// the same values.
#ifndef MULO_RES_HQ_WALK_H
#define MULO_RES_HQ_WALK_H

#include <cstdint>
#include <type_traits>

#include "hq/hq_engine.h"

namespace res {
// Internal to each unit that includes it: the vector units are compiled with
// their own instruction-set flags, and no inline code may be shared between
// them and the baseline.
namespace {

constexpr int kHqGroup = 4;

inline int16_t hq_round(int32_t hi, int32_t lo, int32_t k) {
  const int32_t r = (hi + (lo >> k) + 8192) >> 14;
  return static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

// Four outputs: their windows and rows (unused ones repeat the first).
struct HqQuad {
  const int16_t* x[kHqGroup];
  const int16_t* r[kHqGroup];
};

// How many different rows the four outputs of q use: 1 (every channel of a
// frame, or a reduced up factor of 1), 2 (r0 == r1 and r2 == r3: two stereo
// frames) or 4. A form loads a shared row once per step.
inline int hq_rows_used(const HqQuad& q) {
  if (q.r[1] == q.r[0] && q.r[3] == q.r[2]) {
    return q.r[2] == q.r[0] ? 1 : 2;
  }
  return 4;
}

// Calls f with std::integral_constant<int, N> for the N = hq_rows_used(q),
// so that a form's group is compiled once per count of shared rows.
template <typename F>
__attribute__((always_inline)) inline auto hq_by_rows_used(const HqQuad& q, F f) {
  switch (hq_rows_used(q)) {
    case 1:
      return f(std::integral_constant<int, 1>{});
    case 2:
      return f(std::integral_constant<int, 2>{});
    default:
      return f(std::integral_constant<int, 4>{});
  }
}

// A vector form's Form::acc<kParts, kRows>(q, taps, k), kRows the number of
// different rows the quad uses (hq_rows_used): the form loads each row once
// for the outputs that share it.
template <int kParts, typename Form>
__attribute__((always_inline)) inline auto hq_acc_by_rows(const HqQuad& q, int32_t taps,
                                                          int32_t k) {
  return hq_by_rows_used(
      q, [&](auto rows) __attribute__((always_inline)) {
        return Form::template acc<kParts, decltype(rows)::value>(q, taps, k);
      });
}

template <int kParts, typename Form>
inline int32_t hq_walk(HqConverter* s, int32_t in_frames, int16_t* out, const Form& form) {
  const HqTable& t = *s->table;
  const int32_t taps = t.taps;
  const int32_t k = kParts == 2 ? t.lo_bits : 0;
  const int32_t ch = s->head.channels;
  const int16_t* const rows = t.rows;
  const int64_t row_stride = t.row_stride;
  const int64_t stride = s->stride;
  const int16_t* const buf = s->buf;
  int64_t pos = s->pos_int;
  uint64_t frac = s->pos_frac;
  const int64_t step_int = s->step_int;
  const uint64_t step_frac = s->step_frac;
  const uint64_t unit = s->unit;
  const int32_t count = hq_output_count(s, in_frames);
  auto advance = [&]() {
    frac += step_frac;
    if (frac >= unit) {
      frac -= unit;
      ++pos;
    }
    pos += step_int;
  };
  if (ch == 1) {
    // Four consecutive outputs at a time.
    int32_t n = 0;
    if (step_frac == 0) {
      // A reduced up factor of 1: the row never changes, only the window
      // moves, by step_int frames an output.
      const int16_t* row = rows + static_cast<int64_t>(frac >> 32) * row_stride;
      for (; n + kHqGroup <= count; n += kHqGroup) {
        HqQuad q;
        for (int j = 0; j < kHqGroup; ++j) {
          q.x[j] = buf + pos + j * step_int;
          q.r[j] = row;
        }
        pos += kHqGroup * step_int;
        form.template group<kParts>(q, taps, k, out + n, kHqGroup);
      }
    }
    for (; n + kHqGroup <= count; n += kHqGroup) {
      HqQuad q;
      for (int j = 0; j < kHqGroup; ++j) {
        q.x[j] = buf + pos;
        q.r[j] = rows + static_cast<int64_t>(frac >> 32) * row_stride;
        advance();
      }
      form.template group<kParts>(q, taps, k, out + n, kHqGroup);
    }
    for (; n < count; n += kHqGroup) {
      const int m = count - n < kHqGroup ? count - n : kHqGroup;
      HqQuad q;
      for (int j = 0; j < kHqGroup; ++j) {
        if (j < m) {
          q.x[j] = buf + pos;
          q.r[j] = rows + static_cast<int64_t>(frac >> 32) * row_stride;
          advance();
        } else {
          q.x[j] = q.x[0];
          q.r[j] = q.r[0];
        }
      }
      form.template group<kParts>(q, taps, k, out + n, m);
    }
  } else if (ch == 2) {
    // Two consecutive frames of both channels at a time, then a last frame.
    int32_t n = 0;
    for (; n + 2 <= count; n += 2) {
      HqQuad q;
      for (int f = 0; f < 2; ++f) {
        q.r[2 * f] = q.r[2 * f + 1] = rows + static_cast<int64_t>(frac >> 32) * row_stride;
        q.x[2 * f] = buf + pos;
        q.x[2 * f + 1] = buf + stride + pos;
        advance();
      }
      form.template group<kParts>(q, taps, k, out + static_cast<int64_t>(n) * 2, 4);
    }
    if (n < count) {
      HqQuad q;
      q.r[0] = q.r[1] = q.r[2] = q.r[3] = rows + static_cast<int64_t>(frac >> 32) * row_stride;
      q.x[0] = q.x[2] = buf + pos;
      q.x[1] = q.x[3] = buf + stride + pos;
      advance();
      form.template group<kParts>(q, taps, k, out + static_cast<int64_t>(n) * 2, 2);
    }
  } else {
    // Every channel of one output frame, four channels at a time.
    for (int32_t n = 0; n < count; ++n) {
      const int16_t* row = rows + static_cast<int64_t>(frac >> 32) * row_stride;
      for (int32_t c = 0; c < ch; c += kHqGroup) {
        const int m = ch - c < kHqGroup ? ch - c : kHqGroup;
        HqQuad q;
        for (int j = 0; j < kHqGroup; ++j) {
          q.x[j] = buf + (c + (j < m ? j : 0)) * stride + pos;
          q.r[j] = row;
        }
        form.template group<kParts>(q, taps, k, out + static_cast<int64_t>(n) * ch + c, m);
      }
      advance();
    }
  }
  s->pos_int = pos;
  s->pos_frac = frac;
  return count;
}

}  // namespace
}  // namespace res

#endif
