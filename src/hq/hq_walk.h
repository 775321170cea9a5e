// SPDX-License-Identifier: MIT
// The output walk of the high-quality engine, shared by every kernel form.
//
// The walk steps the position (see hq_engine.h) and lists the outputs in the
// order they are stored (frame by frame, channel by channel), each as its
// window x[0 .. taps) and its row. Every four (and the rest at the end) go to
// the form's group(xs, rows, taps, k, out, count), which stores
//   out[j] = sat16((hi_j + (lo_j >> k) + 2^13) >> 14)
// where hi_j and lo_j are the exact dot products of window j with the row's
// high and low parts (lo_j = 0 with one part) and >> is arithmetic. The row
// bounds of hq_table.h keep every partial sum and the whole expression inside
// the signed 32-bit range whatever order a form adds in, so all forms give
// the same values.
#ifndef MULO_RES_HQ_WALK_H
#define MULO_RES_HQ_WALK_H

#include <cstdint>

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

template <int kParts, typename Form>
inline int32_t hq_walk(HqConverter* s, int32_t in_frames, int16_t* out, const Form& form) {
  const HqTable& t = *s->table;
  const int32_t taps = t.taps;
  const int32_t k = kParts == 2 ? t.lo_bits : 0;
  const int32_t ch = s->head.channels;
  const int16_t* const rows = t.rows;
  const int32_t row_stride = t.row_stride;
  const int32_t stride = s->stride;
  const int16_t* const buf = s->buf;
  int64_t pos = s->pos_int;
  uint64_t frac = s->pos_frac;
  const int64_t step_int = s->step_int;
  const uint64_t step_frac = s->step_frac;
  const uint64_t unit = s->unit;
  const int16_t* xs[kHqGroup];
  const int16_t* rs[kHqGroup];
  int n = 0;
  int16_t* dst = out;
  int32_t produced = 0;
  while (pos < in_frames) {
    const int16_t* row = rows + static_cast<int64_t>(frac >> 32) * row_stride;
    for (int32_t c = 0; c < ch; ++c) {
      xs[n] = buf + static_cast<int64_t>(c) * stride + pos;
      rs[n] = row;
      if (++n == kHqGroup) {
        form.template group<kParts>(xs, rs, taps, k, dst, kHqGroup);
        dst += kHqGroup;
        n = 0;
      }
    }
    ++produced;
    frac += step_frac;
    if (frac >= unit) {
      frac -= unit;
      ++pos;
    }
    pos += step_int;
  }
  if (n > 0) {
    for (int j = n; j < kHqGroup; ++j) {
      xs[j] = xs[0];
      rs[j] = rs[0];
    }
    form.template group<kParts>(xs, rs, taps, k, dst, n);
  }
  s->pos_int = pos;
  s->pos_frac = frac;
  return produced;
}

}  // namespace
}  // namespace res

#endif
