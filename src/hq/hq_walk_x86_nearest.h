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
// the output's few multiplies. Here four lanes hold the positions of four
// consecutive outputs (frames, with two channels) and each moves by four
// steps at once, in vector registers: the four chains run side by side and
// cost a few vector instructions per group. A step of four is the same
// exact addition as four steps of one: the position is
//   X + (u + r / den) / (L 2^32)  frames,  0 <= u < L 2^32, 0 <= r < den,
// and four steps add A frames, B units and C / den with B < L 2^32 and
// C < den, so one carry each keeps u and r in range. Each lane therefore
// holds exactly the position the shared walk reaches for its output, and
// takes the same row and window: the values are those of hq_drift_walk.h.
// As there, the units are kept times k (the fine row in the high word) and
// both counters less their bound, so that a carry is the sign of the sum.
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

// Four signed 64-bit lanes: one 256-bit register in the AVX2 unit, two
// 128-bit ones in the SSE2 unit.
#if defined(__AVX2__)
struct HqLanes {
  __m256i v;
  static HqLanes set(int64_t a, int64_t b, int64_t c, int64_t d) {
    return {_mm256_setr_epi64x(a, b, c, d)};
  }
  static HqLanes all(int64_t a) { return {_mm256_set1_epi64x(a)}; }
  friend HqLanes operator+(HqLanes a, HqLanes b) { return {_mm256_add_epi64(a.v, b.v)}; }
  friend HqLanes operator-(HqLanes a, HqLanes b) { return {_mm256_sub_epi64(a.v, b.v)}; }
  friend HqLanes operator&(HqLanes a, HqLanes b) { return {_mm256_and_si256(a.v, b.v)}; }
  // All ones in the lanes below zero, else zero.
  HqLanes negative() const { return {_mm256_cmpgt_epi64(_mm256_setzero_si256(), v)}; }
  // The high words (as unsigned) times c (< 2^32).
  HqLanes high_times(uint32_t c) const {
    return {_mm256_mul_epu32(_mm256_srli_epi64(v, 32), _mm256_set1_epi64x(c))};
  }
  void store(int64_t* p) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};
#else
struct HqLanes {
  __m128i lo, hi;
  static HqLanes set(int64_t a, int64_t b, int64_t c, int64_t d) {
    return {_mm_set_epi64x(b, a), _mm_set_epi64x(d, c)};
  }
  static HqLanes all(int64_t a) { return {_mm_set1_epi64x(a), _mm_set1_epi64x(a)}; }
  friend HqLanes operator+(HqLanes a, HqLanes b) {
    return {_mm_add_epi64(a.lo, b.lo), _mm_add_epi64(a.hi, b.hi)};
  }
  friend HqLanes operator-(HqLanes a, HqLanes b) {
    return {_mm_sub_epi64(a.lo, b.lo), _mm_sub_epi64(a.hi, b.hi)};
  }
  friend HqLanes operator&(HqLanes a, HqLanes b) {
    return {_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)};
  }
  // The sign of each lane's high word spread over the lane (no 64-bit
  // compare in SSE2).
  HqLanes negative() const {
    return {_mm_shuffle_epi32(_mm_srai_epi32(lo, 31), 0xF5),
            _mm_shuffle_epi32(_mm_srai_epi32(hi, 31), 0xF5)};
  }
  HqLanes high_times(uint32_t c) const {
    const __m128i m = _mm_set1_epi64x(c);
    return {_mm_mul_epu32(_mm_srli_epi64(lo, 32), m), _mm_mul_epu32(_mm_srli_epi64(hi, 32), m)};
  }
  void store(int64_t* p) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2), hi);
  }
};
#endif

// The walk on whole fine rows of kChunks blocks of eight taps, for one and
// two channels.
template <typename Dot, int kChunks>
int32_t hq_x86_nearest_walk(HqConverter* s, int32_t in_frames, int16_t* out) {
  constexpr int kTaps = 8 * kChunks;
  constexpr uint32_t kRowBytes = kTaps * sizeof(int16_t);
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
  const int32_t count = hq_output_count(s, in_frames);
  // The scalar step of one output, as the shared walk takes it, for the
  // lanes' starting positions and the position after the last output.
  int64_t pos = s->pos_int;
  int64_t fine = static_cast<int64_t>(s->pos_frac) * fk - fine_unit;
  int64_t rem = static_cast<int64_t>(s->pos_rem) - den;
  auto advance = [&]() {
    rem += step_rem;
    if (rem >= 0) {
      rem -= den;
      fine += fk;
    }
    fine += step_frac * fk;
    pos += s->step_int;
    if (fine >= 0) {
      fine -= fine_unit;
      ++pos;
    }
  };
  int64_t p0[kHqGroup], f0[kHqGroup], r0[kHqGroup];
  for (int j = 0; j < kHqGroup; ++j) {
    p0[j] = pos;
    f0[j] = fine;
    r0[j] = rem;
    advance();
  }
  // Four steps: A frames, B units and C / den (B < L 2^32, C < den).
  const int64_t rem4 = kHqGroup * step_rem;
  const int64_t units4 = kHqGroup * step_frac + rem4 / den;
  const int64_t frames4 = kHqGroup * s->step_int + units4 / unit;
  const HqLanes c4 = HqLanes::all(rem4 % den);
  const HqLanes b4 = HqLanes::all((units4 % unit) * fk);
  const HqLanes carry_fine = HqLanes::all(fk);
  const HqLanes den_v = HqLanes::all(den);
  const HqLanes unit_v = HqLanes::all(fine_unit);
  // The window as a byte address: it moves by A frames, one more on a wrap.
  const auto frame_bytes = static_cast<int64_t>(sizeof(int16_t));
  const HqLanes x_step = HqLanes::all((frames4 + 1) * frame_bytes);
  const HqLanes x_back = HqLanes::all(frame_bytes);
  const HqLanes row_base =
      HqLanes::all(static_cast<int64_t>(reinterpret_cast<std::uintptr_t>(f.rows)));
  const auto buf_addr = static_cast<int64_t>(reinterpret_cast<std::uintptr_t>(buf));
  HqLanes rl = HqLanes::set(r0[0], r0[1], r0[2], r0[3]);
  HqLanes fl = HqLanes::set(f0[0], f0[1], f0[2], f0[3]);
  HqLanes xl = HqLanes::set(buf_addr + p0[0] * frame_bytes, buf_addr + p0[1] * frame_bytes,
                            buf_addr + p0[2] * frame_bytes, buf_addr + p0[3] * frame_bytes);
  // The windows and rows of the lanes' outputs.
  alignas(32) int64_t xa[kHqGroup], ra[kHqGroup];
  auto locate = [&]() __attribute__((always_inline)) {
    xl.store(xa);
    (row_base + (fl + unit_v).high_times(kRowBytes)).store(ra);
  };
  auto step4 = [&]() __attribute__((always_inline)) {
    rl = rl + c4;
    const HqLanes keep = rl.negative();  // no carry
    rl = rl - (den_v - (keep & den_v));
    fl = fl + b4 + (carry_fine - (keep & carry_fine));
    const HqLanes stay = fl.negative();  // no wrap
    fl = fl - (unit_v - (stay & unit_v));
    xl = xl + x_step - (stay & x_back);
  };
  auto x_of = [&](int j) { return reinterpret_cast<const int16_t*>(xa[j]); };
  auto r_of = [&](int j) { return reinterpret_cast<const int16_t*>(ra[j]); };
  typename Dot::Acc h[kHqGroup], l[kHqGroup];
  int32_t n = 0;
  if (ch == 1) {
    for (; n + kHqGroup <= count; n += kHqGroup) {
      locate();
      step4();
      hq_each4([&](auto jc) __attribute__((always_inline)) {
        constexpr int j = decltype(jc)::value;
        Dot::template row<1, kChunks, 0, kChunks>(x_of(j), r_of(j), h[j], l[j]);
      });
      Dot::template end4<1>(h, l, 0, out + n, kHqGroup);
    }
    if (n < count) {
      locate();
      const int m = count - n;
      for (int j = 0; j < kHqGroup; ++j) {
        h[j] = l[j] = Dot::zero();
        if (j < m) {
          Dot::template row<1, kChunks, 0, kChunks>(x_of(j), r_of(j), h[j], l[j]);
        }
      }
      Dot::template end4<1>(h, l, 0, out + n, m);
    }
  } else {
    // Two channels: four frames a group, two stores of their outputs, each
    // row read for both channels.
    auto frames = [&](int j, int16_t* dst, int m) __attribute__((always_inline)) {
      for (int i = 0; i < 2; ++i) {
        typename Dot::Acc& h0 = h[2 * i];
        typename Dot::Acc& h1 = h[2 * i + 1];
        if (i < m) {
          const int16_t* const x = x_of(j + i);
          const int16_t* const r = r_of(j + i);
          Dot::template row<1, kChunks, 0, kChunks>(x, r, h0, l[2 * i]);
          Dot::template row<1, kChunks, 0, kChunks>(x + stride, r, h1, l[2 * i + 1]);
        } else {
          h0 = h1 = Dot::zero();
        }
      }
      Dot::template end4<1>(h, l, 0, dst, 2 * m);
    };
    for (; n + kHqGroup <= count; n += kHqGroup) {
      locate();
      step4();
      int16_t* const dst = out + static_cast<std::ptrdiff_t>(n) * 2;
      frames(0, dst, 2);
      frames(2, dst + 4, 2);
    }
    if (n < count) {
      locate();
      const int m = count - n;
      int16_t* const dst = out + static_cast<std::ptrdiff_t>(n) * 2;
      frames(0, dst, m < 2 ? m : 2);
      if (m > 2) {
        frames(2, dst + 4, m - 2);
      }
    }
  }
  // The position after the last output. The lanes hold outputs n .. n + 3
  // (a last part group does not step them), so lane count - n is output
  // count.
  const int m = count - n;
  alignas(32) int64_t fa[kHqGroup], rra[kHqGroup];
  xl.store(xa);
  fl.store(fa);
  rl.store(rra);
  s->pos_int = (xa[m] - buf_addr) / frame_bytes;
  s->pos_frac = static_cast<uint64_t>(fa[m] + fine_unit) / static_cast<uint64_t>(fk);
  s->pos_rem = static_cast<uint64_t>(rra[m] + den);
  return count;
}

// The walk compiled for the converter's fine rows, or nullptr: rows taken
// whole, of a length the nominal walk of hq_walk_x86.h is compiled for, and
// one or two channels.
template <typename Dot>
HqBlockFn hq_x86_nearest_walk_for(const HqConverter* s) {
  const HqFine& f = *s->fine;
  if (f.diff != 0 || f.parts != 1 || s->head.channels > 2 || f.taps % 8 != 0 ||
      f.row_stride != f.taps) {
    return nullptr;
  }
  switch (f.taps / 8) {
    case 2:
      return hq_x86_nearest_walk<Dot, 2>;
    case 3:
      return hq_x86_nearest_walk<Dot, 3>;
    case 4:
      return hq_x86_nearest_walk<Dot, 4>;
    default:
      return nullptr;
  }
}

}  // namespace
}  // namespace res

#endif  // MULO_RES_HQ_WALK_X86_NEAREST_H
