// SPDX-License-Identifier: MIT
// The adjusted walk of the x86 forms on interpolated one-part fine rows of
// 16 or 24 taps (hq_drift.h), one or two channels: every output is the dot
// product of its window with the fine row at or before its position and
// with the difference row right after it, interpolated by the position's
// weight and rounded (hq_drift_round). The SSE2 and AVX2 units each include
// it and compile their own copy with their own dot products (Dot::row of
// hq_walk_x86.h, whose second part at taps after the row is here the
// difference row).
//
// The shared walk (hq_drift_walk.h) advances the position one output at a
// time: the remainder's carry feeds the units' carry, which feeds the
// window, a chain of dependent selects per output, and each output's
// window, row and weight go to the group's slots one by one. Here eight
// 32-bit lanes hold the positions of eight consecutive outputs (frames,
// with two channels) and each moves by sixteen steps at once, in vector
// registers: the chains run side by side and cost a couple of vector
// instructions per output. Sixteen steps are the same exact addition as
// sixteen steps of one: the position is
//   X + (u + r / den) / (L 2^32)  frames,  0 <= u < L 2^32, 0 <= r < den,
// and sixteen steps add A frames, B units and C / den with B < L 2^32 and
// C < den, so one carry each keeps u and r in range. Each lane therefore
// holds exactly the position the shared walk reaches for its output and
// takes the same row, weight and window: the values are those of the
// shared walk. As there the units are kept times k, u k = 2^32 q + w: q is
// the fine row (below k L < 2^31) and w the weight.
#ifndef MULO_RES_HQ_DRIFT_WALK_X86_LANES_H
#define MULO_RES_HQ_DRIFT_WALK_X86_LANES_H

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "hq/hq_drift.h"
#include "hq/hq_drift_walk.h"
#include "hq/hq_engine.h"
#include "hq/hq_walk.h"
#include "hq/hq_x86.h"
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
  friend HqLanes operator^(HqLanes a, HqLanes b) { return {_mm256_xor_si256(a.v, b.v)}; }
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
  friend HqLanes operator^(HqLanes a, HqLanes b) {
    return {_mm_xor_si128(a.lo, b.lo), _mm_xor_si128(a.hi, b.hi)};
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

#if defined(__AVX2__)
// hq_drift_round4 (shift 32) of eight outputs in 256 bits, narrowed to
// eight int16 in order: the AVX2 unit ends eight outputs at a time, with
// half the instructions an output of two ends of four.
inline __m128i hq_lane_round8(__m256i v, __m256i d, __m256i w) {
  const __m256i even = _mm256_mul_epu32(d, w);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(d, 32), _mm256_srli_epi64(w, 32));
  __m256i c = _mm256_or_si256(_mm256_srli_epi64(even, 32),
                              _mm256_and_si256(odd, _mm256_set1_epi64x(-0x100000000LL)));
  c = _mm256_sub_epi32(c, _mm256_and_si256(w, _mm256_srai_epi32(d, 31)));
  const __m256i low = _mm256_set1_epi32(16383);
  const __m256i frac =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(v, low), _mm256_and_si256(c, low)),
                       _mm256_set1_epi32(8192));
  const __m256i r =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_srai_epi32(v, 14), _mm256_srai_epi32(c, 14)),
                       _mm256_srai_epi32(frac, 14));
  // Per 128-bit lane r0..r3 r0..r3 | r4..r7 r4..r7, then the two low quarters.
  const __m256i p = _mm256_packs_epi32(r, r);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, 0x08));
}

// Stores the first count (1 .. 8) of the eight outputs of p.
inline void hq_lane_store8(__m128i p, int16_t* out, int count) {
  if (count == 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), p);
    return;
  }
  alignas(16) int16_t tmp[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(tmp), p);
  for (int j = 0; j < count; ++j) {
    out[j] = tmp[j];
  }
}
#endif

// The walk on interpolated one-part fine rows of kChunks blocks of eight
// taps (row_stride 2 kTaps: the row, then its difference row), for one and
// two channels, with d_shift 0 (the correction's shift is 32).
template <typename Dot, int kChunks>
int32_t hq_x86_lane_drift_walk(HqConverter* s, int32_t in_frames, int16_t* out) {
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
  // window offset, row, weight (less 2^31, see below) and remainder, each
  // in its range.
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
  // (B < L 2^32, C < den), B k (B k + k with the remainder's carry) split
  // into the rows and the weight.
  // The quotients are below kHqLaneSpan + 1: subtractions, not divisions
  // (a block of a few hundred outputs would feel those).
  int64_t rem16 = kHqLaneSpan * step_rem, units16 = kHqLaneSpan * step_frac;
  int64_t frames16 = kHqLaneSpan * s->step_int;
  for (; rem16 >= den; rem16 -= den) {
    ++units16;
  }
  for (; units16 >= unit; units16 -= unit) {
    ++frames16;
  }
  const int64_t b = units16 * fk, b_carry = b + fk;
  const HqLanes c16_less = HqLanes::all(static_cast<int32_t>(rem16 - den));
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
  const HqLanes x_wrap = HqLanes::all(static_cast<int32_t>(frames16 + 1));
  const HqLanes w_bias = HqLanes::all(static_cast<int32_t>(0x80000000u));
  HqLanes xl[kHqLaneSets], ql[kHqLaneSets], wl[kHqLaneSets], rl[kHqLaneSets];
  for (int g = 0; g < kHqLaneSets; ++g) {
    xl[g] = HqLanes::load(x0 + kHqLanes * g);
    ql[g] = HqLanes::load(q0 + kHqLanes * g);
    wl[g] = HqLanes::load(w0 + kHqLanes * g);
    rl[g] = HqLanes::load(r0 + kHqLanes * g);
  }
  // The windows' frame offsets, the rows' value offsets and the weights of
  // the lanes, in two buffers: the walk writes those of the next outputs
  // while it reads those of the present ones, so that no load waits for
  // the store just made.
  alignas(32) int32_t xa[2][kHqLaneSpan], ra[2][kHqLaneSpan], wa[2][kHqLaneSpan];
  int k_next = 0;
  auto locate = [&]() __attribute__((always_inline)) {
    int32_t* const xn = xa[k_next];
    int32_t* const rn = ra[k_next];
    int32_t* const wn = wa[k_next];
    for (int g = 0; g < kHqLaneSets; ++g) {
      xl[g].store(xn + kHqLanes * g);
      // Row q starts 2 kTaps q values into the rows.
      HqLanes off;
      if constexpr (kTaps == 16) {
        off = ql[g].template shl<5>();
      } else {
        static_assert(kTaps == 24, "a row of 16 or 24 taps");
        off = ql[g].template shl<5>() + ql[g].template shl<4>();
      }
      off.store(rn + kHqLanes * g);
      (wl[g] ^ w_bias).store(wn + kHqLanes * g);
    }
    // The offsets go through memory, each read into a general register by
    // a load of its own: left to itself GCC takes them out of the vectors
    // one by one (pextrd), which ties up the vector units the dot products
    // need.
    __asm__("" : "+m"(xa), "+m"(ra), "+m"(wa));
  };
  // The buffers of the outputs located last become the present ones.
  const int32_t* xc = xa[0];
  const int32_t* rc = ra[0];
  const int32_t* wc = wa[0];
  auto flip = [&]() __attribute__((always_inline)) {
    xc = xa[k_next];
    rc = ra[k_next];
    wc = wa[k_next];
    k_next ^= 1;
  };
  auto step = [&]() __attribute__((always_inline)) {
    for (int g = 0; g < kHqLaneSets; ++g) {
      // Each sum is taken less its bound, and the bound added back where
      // that leaves it below zero (no carry): a mask and an addition per
      // select, the constants' selects a mask of their difference.
      const HqLanes r2 = rl[g] + c16_less;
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
  constexpr int kGroup = 8;
  typename Dot::Acc h[kGroup], l[kGroup];
  // The outputs of lanes j .. j + 3, the first m of them, to dst. The row
  // part of Dot::row with two parts is the row and its second part the
  // difference row kTaps values after it.
  auto quad4 = [&](int j, int16_t* dst, int m) __attribute__((always_inline)) {
    hq_each4([&](auto ic) __attribute__((always_inline)) {
      constexpr int i = decltype(ic)::value;
      if (i < m) {
        Dot::template row<2, kChunks, 0, kChunks>(x_of(j + i), r_of(j + i), h[i], l[i]);
      } else {
        h[i] = l[i] = Dot::zero();
      }
    });
    const __m128i v = simd::reduce4(h[0], h[1], h[2], h[3]);
    const __m128i d = simd::reduce4(l[0], l[1], l[2], l[3]);
    // d_shift 0: the correction's shift is 32.
    hq_store4(hq_drift_round4(v, d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(wc + j)), 32),
              dst, m);
  };
  // The frames of lanes j, j + 1 (the first m of them), both channels, to
  // dst: the channels of a frame share its row and weight.
  auto pair4 = [&](int j, int16_t* dst, int m) __attribute__((always_inline)) {
    for (int i = 0; i < 2; ++i) {
      if (i < m) {
        const int16_t* const x = x_of(j + i);
        const int16_t* const r = r_of(j + i);
        Dot::template row<2, kChunks, 0, kChunks>(x, r, h[2 * i], l[2 * i]);
        Dot::template row<2, kChunks, 0, kChunks>(x + stride, r, h[2 * i + 1], l[2 * i + 1]);
      } else {
        h[2 * i] = h[2 * i + 1] = l[2 * i] = l[2 * i + 1] = Dot::zero();
      }
    }
    const __m128i w2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(wc + j));
    const __m128i v = simd::reduce4(h[0], h[1], h[2], h[3]);
    const __m128i d = simd::reduce4(l[0], l[1], l[2], l[3]);
    hq_store4(hq_drift_round4(v, d, _mm_unpacklo_epi32(w2, w2), 32), dst, 2 * m);
  };
#if defined(__AVX2__)
  // Eight outputs a group: lanes j .. j + 7 (mono) or the frames of lanes
  // j .. j + 3, both channels (the channels of a frame share its row and
  // weight); the first m outputs to dst.
  auto group = [&](int j, int16_t* dst, int m, bool two) __attribute__((always_inline)) {
#pragma GCC unroll 8
    for (int i = 0; i < kGroup; ++i) {
      if (i < m) {
        const int lane = two ? j + i / 2 : j + i;
        const int16_t* const x = x_of(lane) + (two && (i & 1) != 0 ? stride : 0);
        Dot::template row<2, kChunks, 0, kChunks>(x, r_of(lane), h[i], l[i]);
      } else {
        h[i] = l[i] = Dot::zero();
      }
    }
    __m256i wv;
    if (two) {
      const __m128i w4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wc + j));
      wv = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(w4),
                                       _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
    } else {
      wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wc + j));
    }
    hq_lane_store8(hq_lane_round8(simd::reduce8(h), simd::reduce8(l), wv), dst, m);
  };
  // Eight outputs an end where that is faster: always with two channels,
  // with one on rows of 16 taps (on rows of 24 the group's sums no longer
  // stay in the registers).
  constexpr bool kEightMono = kChunks == 2, kEightFrames = true;
#else
  constexpr bool kEightMono = false, kEightFrames = false;
#endif
  auto quad = [&](int j, int16_t* dst, int m) __attribute__((always_inline)) {
#if defined(__AVX2__)
    if constexpr (kEightMono) {
      group(j, dst, m, false);
      return;
    }
#endif
    quad4(j, dst, m);
  };
  auto pair = [&](int j, int16_t* dst, int m) __attribute__((always_inline)) {
#if defined(__AVX2__)
    if constexpr (kEightFrames) {
      group(j, dst, 2 * m, true);
      return;
    }
#endif
    pair4(j, dst, m);
  };
  constexpr int kMonoStep = kEightMono ? 8 : kHqGroup, kFrameStep = kEightFrames ? 4 : 2;
  locate();
  int32_t n = 0;
  if (ch == 1) {
    for (; n + kHqLaneSpan <= count; n += kHqLaneSpan) {
      flip();
      step();
      locate();
      for (int j = 0; j < kHqLaneSpan; j += kMonoStep) {
        quad(j, out + n + j, kMonoStep);
      }
    }
    if (n < count) {
      flip();
      const int m = count - n;
      for (int j = 0; j < m; j += kMonoStep) {
        quad(j, out + n + j, m - j < kMonoStep ? m - j : kMonoStep);
      }
    }
  } else {
    for (; n + kHqLaneSpan <= count; n += kHqLaneSpan) {
      flip();
      step();
      locate();
      int16_t* const dst = out + static_cast<std::ptrdiff_t>(n) * 2;
      for (int j = 0; j < kHqLaneSpan; j += kFrameStep) {
        pair(j, dst + 2 * j, kFrameStep);
      }
    }
    if (n < count) {
      flip();
      const int m = count - n;
      int16_t* const dst = out + static_cast<std::ptrdiff_t>(n) * 2;
      for (int j = 0; j < m; j += kFrameStep) {
        pair(j, dst + 2 * j, m - j < kFrameStep ? m - j : kFrameStep);
      }
    }
  }
  // The position after the last output. The lanes hold outputs n .. n +
  // kHqLaneSpan - 1 (a last part group does not step them), so lane count -
  // n is output count.
  const int m = count - n;
  alignas(32) int32_t xs[kHqLaneSpan], qs[kHqLaneSpan], ws[kHqLaneSpan], rs[kHqLaneSpan];
  for (int g = 0; g < kHqLaneSets; ++g) {
    xl[g].store(xs + kHqLanes * g);
    ql[g].store(qs + kHqLanes * g);
    wl[g].store(ws + kHqLanes * g);
    rl[g].store(rs + kHqLanes * g);
  }
  const uint64_t fine = static_cast<uint64_t>(static_cast<uint32_t>(qs[m])) << 32 |
                        (static_cast<uint32_t>(ws[m]) ^ 0x80000000u);
  s->pos_int = static_cast<uint32_t>(xs[m]);
  s->pos_frac = fine / static_cast<uint64_t>(fk);
  s->pos_rem = static_cast<uint32_t>(rs[m]);
  return count;
}

// The walk compiled for the converter's fine rows, or nullptr (the shared
// walk then): one part of 16 or 24 taps with the difference row right
// after the row, d_shift 0, one or two channels, and offsets of rows and
// windows that fit the lanes.
template <typename Dot>
HqBlockFn hq_x86_lane_drift_walk_for(const HqConverter* s) {
  const HqFine& f = *s->fine;
  if (f.parts != 1 || f.d_shift != 0 || s->head.channels > 2 || f.row_stride != 2 * f.taps) {
    return nullptr;
  }
  const int64_t fine_rows = static_cast<int64_t>((s->unit * static_cast<uint64_t>(f.k)) >> 32);
  if (fine_rows * f.row_stride >= (int64_t{1} << 31)) {
    return nullptr;
  }
  switch (f.taps) {
    case 16:
      return hq_x86_lane_drift_walk<Dot, 2>;
    case 24:
      return hq_x86_lane_drift_walk<Dot, 3>;
    default:
      return nullptr;
  }
}

}  // namespace
}  // namespace res

#endif  // MULO_RES_HQ_DRIFT_WALK_X86_LANES_H
