// SPDX-License-Identifier: MIT
// The output walk of the high-quality engine, shared by every kernel form.
//
// The walk steps the position (see hq_engine.h) and hands the outputs to the
// form four at a time (four consecutive frames of one channel, two frames of
// two channels, or up to four channels of one frame), each as its window
// x[0 .. taps) and its row; the form's
//   group<kParts, kSpan, kRows, kWins>(quad, dims, out, count)
// stores the first count of
//   out[j] = sat16((hi_j + (lo_j >> k) + 2^13) >> 14)
// where hi_j and lo_j are the exact dot products of window j with the row's
// high and low parts (lo_j = 0 with one part) and >> is arithmetic. The row
// bounds of hq_table.h keep every partial sum and the whole expression inside
// the signed 32-bit range whatever order a form adds in, so all forms give
// the same values. kRows and kWins (share codes, below) tell which outputs
// of the quad read the same row and the same window.
#ifndef MULO_RES_HQ_WALK_H
#define MULO_RES_HQ_WALK_H

#include <cstddef>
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

// What a nominal group needs of the table. With two parts the high part of
// every row is zero outside taps [hi_first, hi_end) (hq_table.h), so a
// vector form given kSpan adds the high products of that span only (and
// [0, taps) without it); the scalar form keeps the full sums.
struct HqDims {
  int32_t taps;
  int32_t k;  // lo_bits with two parts, else 0
  int32_t hi_first;
  int32_t hi_end;
};

// Which outputs of a quad read the same window or the same row. A share code
// holds, for each output j, the output whose stream it reads (at most j),
// two bits each: a vector form loads a window or a row once per step for all
// the outputs that share it.
constexpr int hq_share(int s0, int s1, int s2, int s3) { return s0 | s1 << 2 | s2 << 4 | s3 << 6; }
constexpr int hq_share_of(int code, int j) { return (code >> (2 * j)) & 3; }

// The first output of [from, j] that reads the same stream as output j: the
// one that loads it when only outputs from .. go through the taps together.
constexpr int hq_share_in(int code, int from, int j) {
  for (int i = from; i < j; ++i) {
    if (hq_share_of(code, i) == hq_share_of(code, j)) {
      return i;
    }
  }
  return j;
}

constexpr int kHqOwn = hq_share(0, 1, 2, 3);    // every output its own
constexpr int kHqOne = hq_share(0, 0, 0, 0);    // one for all four
constexpr int kHqPairs = hq_share(0, 0, 2, 2);  // two stereo frames' rows
constexpr int kHqFrame = hq_share(0, 1, 0, 1);  // two stereo frames at one position

// The windows of four consecutive outputs of one channel from which of them
// repeat the window before: bit j - 1 of `same` set when x[j] == x[j - 1]
// (upsampling: several outputs fall after the same newest frame).
constexpr int hq_run_share(int same) {
  const int s1 = (same & 1) != 0 ? 0 : 1;
  const int s2 = (same & 2) != 0 ? s1 : 2;
  const int s3 = (same & 4) != 0 ? s2 : 3;
  return hq_share(0, s1, s2, s3);
}

// f(std::integral_constant<int, v>) for the v of kValues equal to x, or for
// kFallback when none is: a runtime value turned into a template argument.
template <int kFallback, int... kValues, typename F>
__attribute__((always_inline)) inline void hq_by_value(int x, F f) {
  if (!((x == kValues && (f(std::integral_constant<int, kValues>{}), true)) || ...)) {
    f(std::integral_constant<int, kFallback>{});
  }
}

// f(std::integral_constant<int, j>) for j = 0 .. 3 in order: a form's loop
// over the outputs of a quad with constant indices, so that its arrays of
// pointers and sums stay in registers.
template <typename F>
__attribute__((always_inline)) inline void hq_each4(F f) {
  f(std::integral_constant<int, 0>{});
  f(std::integral_constant<int, 1>{});
  f(std::integral_constant<int, 2>{});
  f(std::integral_constant<int, 3>{});
}

// The group of the quad of four consecutive outputs of one channel whose
// rows differ, with the windows shared as they fall: when upsampling by two
// or more, several outputs in a row follow the same newest frame.
template <int kParts, bool kSpan, typename Form>
__attribute__((always_inline)) inline void hq_run_group(const Form& form, const HqQuad& q,
                                                        const HqDims& d, int16_t* out) {
  const int same =
      (q.x[1] == q.x[0] ? 1 : 0) | (q.x[2] == q.x[1] ? 2 : 0) | (q.x[3] == q.x[2] ? 4 : 0);
  hq_by_value<7, 0, 1, 2, 3, 4, 5, 6>(
      same, [&](auto c) __attribute__((always_inline)) {
        form.template group<kParts, kSpan, kHqOwn, hq_run_share(decltype(c)::value)>(q, d, out,
                                                                                     kHqGroup);
      });
}

// At the nominal ratio the position stays on the rows (pos_frac's low word
// is 0, hq_engine.h): the walk keeps the row as its offset in the table,
// which advances by the step's phase rows and wraps to the next frame.
// kSpan: the forms add the high part over [hi_first, hi_end) only; without
// it over every tap, in one loop with the low part.
template <int kParts, bool kSpan, typename Form>
inline int32_t hq_walk_span(HqConverter* s, int32_t in_frames, int16_t* out, const Form& form) {
  const HqTable& t = *s->table;
  const HqDims dims = {t.taps, kParts == 2 ? t.lo_bits : 0, kSpan ? t.hi_first : 0,
                       kSpan ? t.hi_end : t.taps};
  const int32_t ch = s->head.channels;
  const int16_t* const rows = t.rows;
  // Offsets in the native width: the rows and windows are allocated, so
  // every offset into them fits a ptrdiff_t.
  const std::ptrdiff_t row_stride = t.row_stride;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(s->stride);
  const int16_t* const buf = s->buf;
  std::ptrdiff_t pos = static_cast<std::ptrdiff_t>(s->pos_int);
  const std::ptrdiff_t step_int = static_cast<std::ptrdiff_t>(s->step_int);
  const std::ptrdiff_t row_step = static_cast<std::ptrdiff_t>(s->step_frac >> 32) * row_stride;
  const std::ptrdiff_t rows_size = static_cast<std::ptrdiff_t>(t.up) * row_stride;
  std::ptrdiff_t roff = static_cast<std::ptrdiff_t>(s->pos_frac >> 32) * row_stride;
  // Windows repeat often enough to be worth looking for only when upsampling
  // by two or more; below that a quad seldom has a pair. With one part a
  // window feeds one product a step, too few to pay for the choice of
  // pattern, and a form whose multiplies read windows from memory at no
  // cost (Form::kShareWindows false) gains nothing from them.
  const bool runs = Form::kShareWindows && kParts == 2 && t.up >= 2 * t.down;
  const int32_t count = hq_output_count(s, in_frames);
  auto advance = [&]() {
    roff += row_step;
    pos += step_int;
    if (roff >= rows_size) {
      roff -= rows_size;
      ++pos;
    }
  };
  if (ch == 1) {
    // Four consecutive outputs at a time.
    int32_t n = 0;
    if (row_step == 0) {
      // A reduced up factor of 1: the row never changes, only the window
      // moves, by step_int frames an output.
      const int16_t* row = rows + roff;
      for (; n + kHqGroup <= count; n += kHqGroup) {
        HqQuad q;
        for (int j = 0; j < kHqGroup; ++j) {
          q.x[j] = buf + pos + j * step_int;
          q.r[j] = row;
        }
        pos += kHqGroup * step_int;
        form.template group<kParts, kSpan, kHqOne, kHqOwn>(q, dims, out + n, kHqGroup);
      }
    }
    auto quad = [&]() {
      HqQuad q;
      for (int j = 0; j < kHqGroup; ++j) {
        q.x[j] = buf + pos;
        q.r[j] = rows + roff;
        advance();
      }
      return q;
    };
    if (runs) {
      for (; n + kHqGroup <= count; n += kHqGroup) {
        hq_run_group<kParts, kSpan>(form, quad(), dims, out + n);
      }
    } else {
      for (; n + kHqGroup <= count; n += kHqGroup) {
        form.template group<kParts, kSpan, kHqOwn, kHqOwn>(quad(), dims, out + n, kHqGroup);
      }
    }
    if (n < count) {
      const int m = count - n;
      HqQuad q;
      for (int j = 0; j < kHqGroup; ++j) {
        if (j < m) {
          q.x[j] = buf + pos;
          q.r[j] = rows + roff;
          advance();
        } else {
          q.x[j] = q.x[0];
          q.r[j] = q.r[0];
        }
      }
      form.template group<kParts, kSpan, kHqOwn, kHqOwn>(q, dims, out + n, m);
    }
  } else if (ch == 2) {
    // Two consecutive frames of both channels at a time, then a last frame.
    int32_t n = 0;
    for (; n + 2 <= count; n += 2) {
      HqQuad q;
      for (int f = 0; f < 2; ++f) {
        q.r[2 * f] = q.r[2 * f + 1] = rows + roff;
        q.x[2 * f] = buf + pos;
        q.x[2 * f + 1] = buf + stride + pos;
        advance();
      }
      int16_t* dst = out + static_cast<std::ptrdiff_t>(n) * 2;
      if (row_step == 0) {
        // A reduced up factor of 1: one row for both frames.
        form.template group<kParts, kSpan, kHqOne, kHqOwn>(q, dims, dst, 4);
      } else if (runs && q.x[2] == q.x[0]) {
        form.template group<kParts, kSpan, kHqPairs, kHqFrame>(q, dims, dst, 4);
      } else {
        form.template group<kParts, kSpan, kHqPairs, kHqOwn>(q, dims, dst, 4);
      }
    }
    if (n < count) {
      HqQuad q;
      q.r[0] = q.r[1] = q.r[2] = q.r[3] = rows + roff;
      q.x[0] = q.x[2] = buf + pos;
      q.x[1] = q.x[3] = buf + stride + pos;
      advance();
      form.template group<kParts, kSpan, kHqOne, kHqFrame>(
          q, dims, out + static_cast<std::ptrdiff_t>(n) * 2, 2);
    }
  } else {
    // Every channel of one output frame, four channels at a time.
    for (int32_t n = 0; n < count; ++n) {
      const int16_t* row = rows + roff;
      for (int32_t c = 0; c < ch; c += kHqGroup) {
        const int m = ch - c < kHqGroup ? ch - c : kHqGroup;
        HqQuad q;
        for (int j = 0; j < kHqGroup; ++j) {
          q.x[j] = buf + (c + (j < m ? j : 0)) * stride + pos;
          q.r[j] = row;
        }
        form.template group<kParts, kSpan, kHqOne, kHqOwn>(
            q, dims, out + static_cast<std::ptrdiff_t>(n) * ch + c, m);
      }
      advance();
    }
  }
  s->pos_int = pos;
  s->pos_frac = static_cast<uint64_t>(roff / row_stride) << 32;
  return count;
}

// A span that leaves out less than a quarter of the row saves fewer
// products than its extra loops cost.
template <int kParts, typename Form>
inline int32_t hq_walk(HqConverter* s, int32_t in_frames, int16_t* out, const Form& form) {
  const HqTable& t = *s->table;
  if (kParts == 2 && 4 * (t.hi_end - t.hi_first) <= 3 * t.taps) {
    return hq_walk_span<kParts, kParts == 2>(s, in_frames, out, form);
  }
  return hq_walk_span<kParts, false>(s, in_frames, out, form);
}

}  // namespace
}  // namespace res

#endif
