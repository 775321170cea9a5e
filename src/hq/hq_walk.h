// SPDX-License-Identifier: MIT
// The output walk of the high-quality engine, shared by every kernel form.
//
// Each form supplies dot(x, row, taps, &hi, &lo): the exact 32-bit sums of the
// window x[0 .. taps) with the row's high part and (with two parts) its low
// part. The walk steps the position (see hq_engine.h), combines the sums of
// each channel in 64 bits and rounds once. The row sums of magnitudes are
// bounded (hq_table.h), so every partial sum fits in 32 bits whatever order a
// form adds in, and all forms give the same values.
#ifndef MULO_RES_HQ_WALK_H
#define MULO_RES_HQ_WALK_H

#include <cstdint>

#include "hq/hq_engine.h"

namespace res {
// Internal to each unit that includes it: the vector units are compiled with
// their own instruction-set flags, and no inline code may be shared between
// them and the baseline.
namespace {

// (hi * 2^k + lo + 2^(13 + k)) >> (14 + k), saturated to 16 bits.
inline int16_t hq_round(int32_t hi, int32_t lo, int32_t k) {
  const int64_t acc = static_cast<int64_t>(hi) * (int64_t{1} << k) + lo;
  const int64_t r = (acc + (int64_t{1} << (13 + k))) >> (14 + k);
  return static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

template <int kParts, typename Dot>
inline int32_t hq_walk(HqConverter* s, int32_t in_frames, int16_t* out, Dot dot) {
  const HqTable& t = *s->table;
  const int32_t taps = t.taps;
  const int32_t k = kParts == 2 ? t.lo_bits : 0;
  const int32_t ch = s->channels;
  const int16_t* const rows = t.rows;
  const int32_t row_stride = t.row_stride;
  const int32_t stride = s->stride;
  const int16_t* const buf = s->buf;
  int64_t pos = s->pos_int;
  uint64_t frac = s->pos_frac;
  const int64_t step_int = s->step_int;
  const uint64_t step_frac = s->step_frac;
  const uint64_t unit = s->unit;
  int32_t produced = 0;
  while (pos < in_frames) {
    const int16_t* row = rows + static_cast<int64_t>(frac >> 32) * row_stride;
    for (int32_t c = 0; c < ch; ++c) {
      int32_t hi = 0, lo = 0;
      dot(buf + static_cast<int64_t>(c) * stride + pos, row, taps, &hi, &lo);
      out[produced * ch + c] = hq_round(hi, lo, k);
    }
    ++produced;
    frac += step_frac;
    if (frac >= unit) {
      frac -= unit;
      ++pos;
    }
    pos += step_int;
  }
  s->pos_int = pos;
  s->pos_frac = frac;
  return produced;
}

}  // namespace
}  // namespace res

#endif
