// SPDX-License-Identifier: MIT
// The adjusted walk of the x86 forms on fine rows taken whole (one-part
// MEDIUM tables, hq_drift.h): every output is one dot product with the fine
// row at or before its position, on rows whose length is fixed at compile
// time (the Dot of hq_walk_x86.h). The SSE2 and AVX2 units each include it
// and compile their own copy.
//
// The shared walk (hq_drift_walk.h) advances the position one output at a
// time: the remainder's carry feeds the units' carry, which feeds the
// window, a chain of dependent selects per output that takes longer than
// the output's few multiplies. Here eight 32-bit lanes hold the positions
// of eight consecutive outputs (frames, with two channels) and each moves
// by eight steps at once, in vector registers: the chains run side by side
// and cost a couple of vector instructions per output. Eight steps are the
// same exact addition as eight steps of one: the position is
//   X + (u + r / den) / (L 2^32)  frames,  0 <= u < L 2^32, 0 <= r < den,
// and eight steps add A frames, B units and C / den with B < L 2^32 and
// C < den, so one carry each keeps u and r in range. Each lane therefore
// holds exactly the position the shared walk reaches for its output, and
// takes the same row and window: the values are those of hq_drift_walk.h.
// As there the units are kept times k, u k = 2^32 q + w: q is the fine row
// (below k L < 2^31) and w the weight, which a row taken whole leaves out
// but whose carry moves the row.
#ifndef MULO_RES_HQ_WALK_X86_NEAREST_H
#define MULO_RES_HQ_WALK_X86_NEAREST_H

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "hq/hq_drift.h"
#include "hq/hq_engine.h"
#include "hq/hq_walk.h"
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace res {
namespace {

constexpr int kHqLanes = 8;
// Lane vectors stepped side by side: two chains of dependent selects keep
// the vector units busier than one.
constexpr int kHqLaneSets = 2;
constexpr int kHqLaneSpan = kHqLanes * kHqLaneSets;  // outputs (frames) an iteration

// Eight 32-bit lanes: one 256-bit register in the AVX2 unit, two 128-bit
// ones in the SSE2 unit.
#if defined(__AVX2__)
struct HqLanes {
  __m256i v;
  static HqLanes load(const int32_t* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
  }
  static HqLanes all(int32_t a) { return {_mm256_set1_epi32(a)}; }
  friend HqLanes operator+(HqLanes a, HqLanes b) { return {_mm256_add_epi32(a.v, b.v)}; }
  friend HqLanes operator-(HqLanes a, HqLanes b) { return {_mm256_sub_epi32(a.v, b.v)}; }
  // All ones where a > b (signed), else zero.
  friend HqLanes operator>(HqLanes a, HqLanes b) { return {_mm256_cmpgt_epi32(a.v, b.v)}; }
  friend HqLanes operator&(HqLanes a, HqLanes b) { return {_mm256_and_si256(a.v, b.v)}; }
  // All ones in the lanes below zero, else zero.
  HqLanes sign() const { return {_mm256_srai_epi32(v, 31)}; }
  template <int kBits>
  HqLanes shl() const {
    return {_mm256_slli_epi32(v, kBits)};
  }
  void store(int32_t* p) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};
#else
struct HqLanes {
  __m128i lo, hi;
  static HqLanes load(const int32_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4))};
  }
  static HqLanes all(int32_t a) { return {_mm_set1_epi32(a), _mm_set1_epi32(a)}; }
  friend HqLanes operator+(HqLanes a, HqLanes b) {
    return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)};
  }
  friend HqLanes operator-(HqLanes a, HqLanes b) {
    return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)};
  }
  friend HqLanes operator>(HqLanes a, HqLanes b) {
    return {_mm_cmpgt_epi32(a.lo, b.lo), _mm_cmpgt_epi32(a.hi, b.hi)};
  }
  friend HqLanes operator&(HqLanes a, HqLanes b) {
    return {_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)};
  }
  HqLanes sign() const { return {_mm_srai_epi32(lo, 31), _mm_srai_epi32(hi, 31)}; }
  template <int kBits>
  HqLanes shl() const {
    return {_mm_slli_epi32(lo, kBits), _mm_slli_epi32(hi, kBits)};
  }
  void store(int32_t* p) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), hi);
  }
};
#endif

// The walk on whole fine rows of kChunks blocks of eight taps, for one and
// two channels.
template <typename Dot, int kChunks>
int32_t hq_x86_nearest_walk(HqConverter* s, int32_t in_frames, int16_t* out) {
  constexpr int kTaps = 8 * kChunks;
  const HqFine& f = *s->fine;
  const int32_t ch = s->head.channels;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(s->stride);
  const int64_t fk = f.k;
  // The fine window starts this many frames after the nominal window.
  const int16_t* const buf = s->buf + f.late + (s->table->taps - kTaps);
  const int64_t den = static_cast<int64_t>(s->step_den);
  const int64_t step_rem = static_cast<int64_t>(s->step_rem);
  const int64_t step_frac = static_cast<int64_t>(s->step_frac);
  const int64_t unit = static_cast<int64_t>(s->unit);
  const int64_t fine_unit = unit * fk;
  const auto fine_rows = static_cast<int32_t>(fine_unit >> 32);  // k L
  const int32_t count = hq_output_count(s, in_frames);
  // The lanes' starting positions, one step of the shared walk apart:
  // window offset, units times k and remainder (each in its range).
  alignas(32) int32_t x0[kHqLaneSpan], q0[kHqLaneSpan], w0[kHqLaneSpan], r0[kHqLaneSpan];
  {
    int64_t pos = s->pos_int;
    int64_t fine = static_cast<int64_t>(s->pos_frac) * fk;
    int64_t rem = static_cast<int64_t>(s->pos_rem);
    for (int j = 0; j < kHqLaneSpan; ++j) {
      x0[j] = static_cast<int32_t>(pos);
      q0[j] = static_cast<int32_t>(fine >> 32);
      w0[j] = static_cast<int32_t>(static_cast<uint32_t>(fine) ^ 0x80000000u);
      r0[j] = static_cast<int32_t>(rem);
      // Without branches: the carries follow no short pattern.
      rem += step_rem;
      const bool c1 = rem >= den;
      rem = c1 ? rem - den : rem;
      fine += c1 ? step_frac * fk + fk : step_frac * fk;
      const bool c2 = fine >= fine_unit;
      fine = c2 ? fine - fine_unit : fine;
      pos += c2 ? s->step_int + 1 : s->step_int;
    }
  }
  // A lane's step of kHqLaneSpan outputs: A frames, B units and C / den
  // (B < L 2^32, C < den), B k (B + 1 k with the remainder's carry) split
  // into the rows and the weight.
  // The quotients are below kHqLaneSpan + 1: subtractions, not divisions
  // (a block of a few hundred outputs would feel those).
  int64_t rem8 = kHqLaneSpan * step_rem, units8 = kHqLaneSpan * step_frac;
  int64_t frames8 = kHqLaneSpan * s->step_int;
  for (; rem8 >= den; rem8 -= den) {
    ++units8;
  }
  for (; units8 >= unit; units8 -= unit) {
    ++frames8;
  }
  const int64_t b = units8 * fk, b_carry = b + fk;
  const HqLanes c8_less = HqLanes::all(static_cast<int32_t>(rem8 - den));
  const HqLanes rows_v = HqLanes::all(fine_rows);
  // The weight is kept less 2^31 (w ^ 2^31), so that the signed compare
  // tells the unsigned carry: w + b overflows exactly when the sum is below b.
  auto low = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) ^ 0x80000000u); };
  auto add_low = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
  const HqLanes bw_carry = HqLanes::all(add_low(b_carry));
  const HqLanes bw_carry_cmp = HqLanes::all(low(b_carry));
  // The rows of b (k) less those of b + k, and the rows of b + k less k L.
  const HqLanes dq = HqLanes::all(static_cast<int32_t>((b >> 32) - (b_carry >> 32)));
  const HqLanes bq_carry_less = HqLanes::all(static_cast<int32_t>((b_carry >> 32) - fine_rows));
  const HqLanes fk_less = HqLanes::all(-static_cast<int32_t>(fk));
  const HqLanes den_v = HqLanes::all(static_cast<int32_t>(den));
  const HqLanes x_wrap = HqLanes::all(static_cast<int32_t>(frames8 + 1));
  HqLanes xl[kHqLaneSets], ql[kHqLaneSets], wl[kHqLaneSets], rl[kHqLaneSets];
  for (int g = 0; g < kHqLaneSets; ++g) {
    xl[g] = HqLanes::load(x0 + kHqLanes * g);
    ql[g] = HqLanes::load(q0 + kHqLanes * g);
    wl[g] = HqLanes::load(w0 + kHqLanes * g);
    rl[g] = HqLanes::load(r0 + kHqLanes * g);
  }
  // The windows' frame offsets and the rows' value offsets of the lanes, in
  // two buffers: the walk writes those of the next outputs while it reads
  // those of the present ones, so that no load waits for the store just
  // made.
  alignas(32) int32_t xa[2][kHqLaneSpan], ra[2][kHqLaneSpan];
  int32_t* xn = xa[0];
  int32_t* rn = ra[0];
  auto locate = [&]() __attribute__((always_inline)) {
    for (int g = 0; g < kHqLaneSets; ++g) {
      xl[g].store(xn + kHqLanes * g);
      HqLanes off;
      if constexpr ((kTaps & (kTaps - 1)) == 0) {
        off = ql[g].template shl<__builtin_ctz(kTaps)>();
      } else {
        static_assert(kTaps == 24, "a row of 16, 24 or 32 taps");
        off = ql[g].template shl<4>() + ql[g].template shl<3>();
      }
      off.store(rn + kHqLanes * g);
    }
    // The offsets go through memory, each read into a general register by
    // a load of its own: left to itself GCC takes them out of the vectors
    // one by one (vpextrd), which ties up the vector units the dot
    // products need.
    __asm__("" : "+m"(xa), "+m"(ra));
  };
  // The buffers of the outputs located last become the present ones.
  const int32_t* xc = xn;
  const int32_t* rc = rn;
  auto flip = [&]() __attribute__((always_inline)) {
    xc = xn;
    rc = rn;
    xn = xn == xa[0] ? xa[1] : xa[0];
    rn = rn == ra[0] ? ra[1] : ra[0];
  };
  auto step = [&]() __attribute__((always_inline)) {
    for (int g = 0; g < kHqLaneSets; ++g) {
      // Each sum is taken less its bound, and the bound added back where
      // that leaves it below zero (no carry): a mask and an addition per
      // select, the constants' selects a mask of their difference.
      const HqLanes r2 = rl[g] + c8_less;
      const HqLanes keep = r2.sign();  // all ones: no carry
      rl[g] = r2 + (keep & den_v);
      const HqLanes dw = keep & fk_less;  // -k where the remainder does not carry
      const HqLanes w1 = wl[g] + bw_carry + dw;
      const HqLanes over = (bw_carry_cmp + dw) > w1;  // all ones: the weight carries
      wl[g] = w1;
      const HqLanes q2 = ql[g] + bq_carry_less + (keep & dq) - over;
      const HqLanes stay = q2.sign();  // all ones: no wrap
      ql[g] = q2 + (stay & rows_v);
      xl[g] = xl[g] + x_wrap + stay;
    }
  };
  const int16_t* const rows = f.rows;
  auto x_of = [&](int j) { return buf + static_cast<uint32_t>(xc[j]); };
  auto r_of = [&](int j) { return rows + static_cast<uint32_t>(rc[j]); };
  typename Dot::Acc h[kHqGroup], l[kHqGroup];
  // The outputs of lanes j .. j + 3, the first m of them, to dst.
  auto quad = [&](int j, int16_t* dst, int m) __attribute__((always_inline)) {
    hq_each4([&](auto ic) __attribute__((always_inline)) {
      constexpr int i = decltype(ic)::value;
      if (i < m) {
        Dot::template row<1, kChunks, 0, kChunks>(x_of(j + i), r_of(j + i), h[i], l[i]);
      } else {
        h[i] = l[i] = Dot::zero();
      }
    });
    Dot::template end4<1>(h, l, 0, dst, m);
  };
  // The frames of lanes j, j + 1 (the first m of them), both channels, to
  // dst: each row read once for the two windows.
  auto pair = [&](int j, int16_t* dst, int m) __attribute__((always_inline)) {
    for (int i = 0; i < 2; ++i) {
      if (i < m) {
        const int16_t* const x = x_of(j + i);
        const int16_t* const r = r_of(j + i);
        Dot::template row<1, kChunks, 0, kChunks>(x, r, h[2 * i], l[2 * i]);
        Dot::template row<1, kChunks, 0, kChunks>(x + stride, r, h[2 * i + 1], l[2 * i + 1]);
      } else {
        h[2 * i] = h[2 * i + 1] = l[2 * i] = l[2 * i + 1] = Dot::zero();
      }
    }
    Dot::template end4<1>(h, l, 0, dst, 2 * m);
  };
  locate();
  int32_t n = 0;
  if (ch == 1) {
    for (; n + kHqLaneSpan <= count; n += kHqLaneSpan) {
      flip();
      step();
      locate();
      for (int j = 0; j < kHqLaneSpan; j += kHqGroup) {
        quad(j, out + n + j, kHqGroup);
      }
    }
    if (n < count) {
      flip();
      const int m = count - n;
      for (int j = 0; j < m; j += kHqGroup) {
        quad(j, out + n + j, m - j < kHqGroup ? m - j : kHqGroup);
      }
    }
  } else {
    for (; n + kHqLaneSpan <= count; n += kHqLaneSpan) {
      flip();
      step();
      locate();
      int16_t* const dst = out + static_cast<std::ptrdiff_t>(n) * 2;
      for (int j = 0; j < kHqLaneSpan; j += 2) {
        pair(j, dst + 2 * j, 2);
      }
    }
    if (n < count) {
      flip();
      const int m = count - n;
      int16_t* const dst = out + static_cast<std::ptrdiff_t>(n) * 2;
      for (int j = 0; j < m; j += 2) {
        pair(j, dst + 2 * j, m - j < 2 ? m - j : 2);
      }
    }
  }
  // The position after the last output. The lanes hold outputs n .. n +
  // kHqLaneSpan - 1 (a last part group does not step them), so lane count -
  // n is output count.
  const int m = count - n;
  alignas(32) int32_t xs[kHqLaneSpan], qa[kHqLaneSpan], wa[kHqLaneSpan], rra[kHqLaneSpan];
  for (int g = 0; g < kHqLaneSets; ++g) {
    xl[g].store(xs + kHqLanes * g);
    ql[g].store(qa + kHqLanes * g);
    wl[g].store(wa + kHqLanes * g);
    rl[g].store(rra + kHqLanes * g);
  }
  const uint64_t fine = static_cast<uint64_t>(static_cast<uint32_t>(qa[m])) << 32 |
                        (static_cast<uint32_t>(wa[m]) ^ 0x80000000u);
  s->pos_int = static_cast<uint32_t>(xs[m]);
  s->pos_frac = fine / static_cast<uint64_t>(fk);
  s->pos_rem = static_cast<uint32_t>(rra[m]);
  return count;
}

// The walk compiled for the converter's fine rows, or nullptr: rows taken
// whole, of 16, 24 or 32 taps, and one or two channels.
template <typename Dot>
HqBlockFn hq_x86_nearest_walk_for(const HqConverter* s) {
  const HqFine& f = *s->fine;
  if (f.diff != 0 || f.parts != 1 || s->head.channels > 2 || f.row_stride != f.taps) {
    return nullptr;
  }
  switch (f.taps) {
    case 16:
      return hq_x86_nearest_walk<Dot, 2>;
    case 24:
      return hq_x86_nearest_walk<Dot, 3>;
    case 32:
      return hq_x86_nearest_walk<Dot, 4>;
    default:
      return nullptr;
  }
}

}  // namespace
}  // namespace res

#endif  // MULO_RES_HQ_WALK_X86_NEAREST_H
