// SPDX-License-Identifier: MIT
// The output walk of the high-quality engine off the table's grid (see
// hq_drift.h), shared by every kernel form. Outputs go to the form four at
// a time in the order they are stored; the form's
//   drift_group<kParts>(quad, w, dims, out, count)
// takes v_j = hi_j + (lo_j >> k) and d_j, the exact dot products of window j
// with the row's parts and with the difference row after them, and stores
// the first count of hq_drift_round(v_j, d_j, w[j], shift). With two parts
// a form may leave out the taps outside dims' spans, where the high parts
// and the difference rows are zero (hq_drift.h); the spans nest:
// d_first <= hi_first <= hi_end <= d_end. The group's Shape argument
// (drift_group<kParts, Shape>) gives the common spans at compile time.
#ifndef MULO_RES_HQ_DRIFT_WALK_H
#define MULO_RES_HQ_DRIFT_WALK_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "hq/hq_drift.h"
#include "hq/hq_walk.h"

namespace res {
namespace {

// What a drift group needs of the fine table.
struct HqDriftDims {
  int32_t taps;
  int32_t k;      // lo_bits with two parts, else 0
  int32_t shift;  // 32 + k - d_shift
  int32_t hi_first, hi_end;
  int32_t d_first, d_end;
};

// The spans of a two-part fine table fixed at compile time (taps, the high
// parts' [h0, h1), the difference rows' [d0, d1)), so that a form's group
// takes each span's taps with no loop bounds to read and its sums stay in
// registers; HqDriftAnyShape reads the spans of the dims.
template <int kTaps, int kH0, int kH1, int kD0, int kD1>
struct HqDriftShape {
  static_assert(kD0 <= kH0 && kH0 <= kH1 && kH1 <= kD1 && kD1 <= kTaps, "nested spans");
  static constexpr bool kFixed = true;
  static constexpr int32_t taps = kTaps, h0 = kH0, h1 = kH1, d0 = kD0, d1 = kD1;
};
struct HqDriftAnyShape {
  static constexpr bool kFixed = false;
};

template <typename... S>
struct HqDriftShapes {};

// The common shapes: the rows of most pairs of 48 taps (most rising HIGH
// pairs), and those of the pairs near 1:1, 2:1, 3:1 and 6:1 and of
// 44100 -> 16000.
using HqCommonDriftShapes =
    HqDriftShapes<HqDriftShape<48, 16, 32, 8, 48>, HqDriftShape<48, 16, 40, 8, 48>,
                  HqDriftShape<48, 16, 40, 0, 48>, HqDriftShape<56, 24, 48, 16, 56>,
                  HqDriftShape<24, 8, 24, 8, 24>, HqDriftShape<96, 24, 80, 16, 96>,
                  HqDriftShape<40, 8, 40, 8, 40>, HqDriftShape<136, 24, 120, 16, 128>,
                  HqDriftShape<56, 16, 48, 8, 56>, HqDriftShape<264, 40, 232, 24, 248>,
                  HqDriftShape<104, 24, 88, 8, 104>, HqDriftShape<120, 32, 96, 8, 112>>;

// One-part tables (the MEDIUM rows of 16 and 24 taps): the difference row
// spans every tap, as the row does.
template <int kTaps>
using HqDriftOnePartShape = HqDriftShape<kTaps, 0, kTaps, 0, kTaps>;
using HqOnePartDriftShapes = HqDriftShapes<HqDriftOnePartShape<16>, HqDriftOnePartShape<24>>;

template <typename Form, typename S, typename F>
inline bool hq_try_drift_shape(const HqDriftDims& d, F& f, int32_t* r) {
  if constexpr (Form::template takes_shape<S>()) {
    if (d.taps == S::taps && d.hi_first == S::h0 && d.hi_end == S::h1 && d.d_first == S::d0 &&
        d.d_end == S::d1) {
      *r = f(S());
      return true;
    }
  }
  return false;
}

template <typename Form, typename F, typename... S>
inline int32_t hq_by_drift_shape_of(HqDriftShapes<S...>, const HqDriftDims& d, F f) {
  int32_t r = 0;
  if ((hq_try_drift_shape<Form, S>(d, f, &r) || ...)) {
    return r;
  }
  return f(HqDriftAnyShape());
}

// Calls f with the fixed shape of dims d when it is a common one that Form
// takes (Form::takes_shape<S>(): only those are compiled in its unit),
// else with HqDriftAnyShape.
template <typename Form, typename F>
inline int32_t hq_by_drift_shape(const HqDriftDims& d, F f) {
  return hq_by_drift_shape_of<Form>(HqCommonDriftShapes(), d, f);
}

inline int16_t hq_drift_round(int32_t v, int32_t d, uint32_t w, int32_t shift) {
  const int64_t corr = (static_cast<int64_t>(d) * static_cast<int64_t>(w)) >> shift;
  const int64_t r = (static_cast<int64_t>(v) + corr + 8192) >> 14;
  return static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

// Rows a form may load once for several outputs of a group: the channels of
// a frame share their row, and at an up factor of 1 consecutive outputs
// whose positions fall in the same fine row do (the row moves by about a
// quarter of a row an output at +1000 ppm). hq_drift_share(q) tells which
// outputs repeat a row: 1 (one row for all four), 2 (r0 == r1, r2 == r3),
// 3 (r0 == r1 == r2), 5 (r1 == r2 == r3) or 4 (none assumed); output j then
// takes the row of output hq_share_src(share, j).
inline int hq_drift_share(const HqQuad& q) {
  const bool e01 = q.r[0] == q.r[1], e12 = q.r[1] == q.r[2], e23 = q.r[2] == q.r[3];
  if (e01 && e23) {
    return e12 ? 1 : 2;
  }
  if (e01 && e12) {
    return 3;
  }
  return e12 && e23 ? 5 : 4;
}

constexpr int hq_share_src(int share, int j) {
  return share == 1   ? 0
         : share == 2 ? j & 2
         : share == 3 ? (j < 3 ? 0 : 3)
         : share == 5 ? (j < 1 ? 0 : 1)
                      : j;
}

// Calls f with std::integral_constant<int, S> for S = hq_drift_share(q).
template <typename F>
__attribute__((always_inline)) inline void hq_by_drift_share(const HqQuad& q, F f) {
  hq_by_value<4, 1, 2, 3, 5>(hq_drift_share(q), f);
}

template <int kParts, typename Shape = HqDriftAnyShape, typename Form>
inline int32_t hq_drift_walk_rows(HqConverter* s, int32_t in_frames, int16_t* out,
                                  const Form& form) {
  const HqFine& f = *s->fine;
  const int32_t taps = f.taps;
  const int32_t k = kParts == 2 ? f.lo_bits : 0;
  const int32_t shift = 32 + k - f.d_shift;
  const HqDriftDims dd{taps, k, shift, f.hi_first, f.hi_end, f.d_first, f.d_end};
  const int32_t ch = s->head.channels;
  // Offsets in the native width: the rows and windows are allocated, so
  // every offset into them fits a ptrdiff_t (32-bit arithmetic on ARMv7).
  // A fixed shape knows the stride, taps (parts + 1): a shift, no product.
  std::ptrdiff_t row_stride = f.row_stride;
  if constexpr (Shape::kFixed) {
    row_stride = Shape::taps * (kParts + 1);
  }
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(s->stride);
  const uint64_t fk = static_cast<uint64_t>(f.k);
  // The fine window starts this many frames after the nominal window.
  const int16_t* const buf = s->buf + f.late + (s->table->taps - taps);
  // The window's offset in the buffer, which it stays inside.
  std::ptrdiff_t pos = static_cast<std::ptrdiff_t>(s->pos_int);
  const std::ptrdiff_t step_int = static_cast<std::ptrdiff_t>(s->step_int);
  const uint32_t den = static_cast<uint32_t>(s->step_den);
  const int32_t step_rem = static_cast<int32_t>(s->step_rem);
  const uint64_t unit = s->unit;
  const int32_t count = hq_output_count(s, in_frames);
  // The walk keeps the position's units times k: its high word is then the
  // fine row ((frac mod 2^32) k splits into whole rows and a fraction) and
  // its low word the weight, with no product per output. L k stays far
  // below 2^31 (L <= kHqMaxUp, and k > 1 only for L < 256), so no sum
  // reaches 2^63.
  //
  // Both the remainder and the units are kept less their bound (rem - den
  // in [-den, 0), fine - k L 2^32 in [-k L 2^32, 0)), so that a carry is
  // the sign of the sum, with no comparison. The bound's low word is 0: the
  // low word is still the weight, and the high word is the row counted from
  // the end of the rows. den = 10^9 + ppb < 2^30 keeps the remainders in
  // 32 bits.
  const int64_t fine_unit = static_cast<int64_t>(unit * fk);
  const int64_t fine_step = static_cast<int64_t>(s->step_frac * fk);
  const int64_t fine_carry = fine_step + static_cast<int64_t>(fk);
  int64_t fine = static_cast<int64_t>(s->pos_frac * fk) - fine_unit;
  int32_t rem = static_cast<int32_t>(s->pos_rem) - static_cast<int32_t>(den);
  const int16_t* const rows_end = f.rows + (fine_unit >> 32) * row_stride;
  const int16_t* row = nullptr;
  uint32_t weight = 0;
  auto locate = [&]() __attribute__((always_inline)) {
    row = rows_end + static_cast<std::ptrdiff_t>(fine >> 32) * row_stride;
    weight = static_cast<uint32_t>(fine);
  };
  // Without branches: the carries follow no short pattern.
  auto advance = [&]() __attribute__((always_inline)) {
    rem += step_rem;
    const bool c1 = rem >= 0;
    rem = c1 ? rem - static_cast<int32_t>(den) : rem;
    fine += c1 ? fine_carry : fine_step;
    const bool c2 = fine >= 0;
    fine = c2 ? fine - fine_unit : fine;
    pos += c2 ? step_int + 1 : step_int;
  };
  struct Slots {
    HqQuad a;
    uint32_t w[kHqGroup];
  };
  auto put = [&](Slots & q, int j, int32_t c) __attribute__((always_inline)) {
    q.a.x[j] = buf + c * stride + static_cast<std::ptrdiff_t>(pos);
    q.a.r[j] = row;
    q.w[j] = weight;
  };
  auto emit = [&](Slots & q, int16_t * dst, int m) __attribute__((always_inline)) {
    for (int j = m; j < kHqGroup; ++j) {
      q.a.x[j] = q.a.x[0];
      q.a.r[j] = q.a.r[0];
      q.w[j] = q.w[0];
    }
    form.template drift_group<kParts, Shape>(q.a, q.w, dd, dst, m);
  };
  int32_t n = 0;
  if (ch == 1) {
    // Four consecutive outputs at a time.
    for (; n + kHqGroup <= count; n += kHqGroup) {
      Slots q;
      for (int j = 0; j < kHqGroup; ++j) {
        locate();
        put(q, j, 0);
        advance();
      }
      emit(q, out + n, kHqGroup);
    }
  } else if (ch == 2) {
    // Two consecutive frames of both channels at a time.
    for (; n + 2 <= count; n += 2) {
      Slots q;
      for (int j = 0; j < kHqGroup; j += 2) {
        locate();
        put(q, j, 0);
        put(q, j + 1, 1);
        advance();
      }
      emit(q, out + static_cast<int64_t>(n) * 2, kHqGroup);
    }
  }
  // The rest (and every frame of 3 to 8 channels) in storage order.
  Slots q;
  int used = 0;
  int16_t* dst = out + static_cast<int64_t>(n) * ch;
  for (; n < count; ++n) {
    locate();
    for (int32_t c = 0; c < ch; ++c) {
      put(q, used, c);
      if (++used == kHqGroup) {
        emit(q, dst, kHqGroup);
        dst += kHqGroup;
        used = 0;
      }
    }
    advance();
  }
  if (used > 0) {
    emit(q, dst, used);
  }
  s->pos_int = pos;
  s->pos_frac = static_cast<uint64_t>(fine + fine_unit) / fk;
  s->pos_rem = static_cast<uint64_t>(rem + static_cast<int32_t>(den));
  return count;
}

// The walk of one shape as a function of its own: inlined into the
// dispatch, the walks of every shape would share one function, and the
// compiler would no longer inline the form's group into each.
template <int kParts, typename Shape, typename Form>
__attribute__((noinline)) int32_t hq_drift_walk_of(HqConverter* s, int32_t in_frames, int16_t* out,
                                                   const Form& form) {
  return hq_drift_walk_rows<kParts, Shape>(s, in_frames, out, form);
}

template <int kParts, typename Form>
inline int32_t hq_drift_walk(HqConverter* s, int32_t in_frames, int16_t* out, const Form& form) {
  const HqFine& f = *s->fine;
  const HqDriftDims dd{f.taps, f.lo_bits, 0, f.hi_first, f.hi_end, f.d_first, f.d_end};
  using Shapes = std::conditional_t<kParts == 2, HqCommonDriftShapes, HqOnePartDriftShapes>;
  return hq_by_drift_shape_of<Form>(Shapes(), dd, [&](auto shape) {
    return hq_drift_walk_of<kParts, decltype(shape)>(s, in_frames, out, form);
  });
}

}  // namespace
}  // namespace res

#endif
