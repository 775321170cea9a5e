// SPDX-License-Identifier: MIT
// SSE2 loops of the scheduled linear interpolation, 16-bit samples, one or
// two channels: four output frames a step, with the weight words and the
// pmaddwd arithmetic of the AVX2 loops (linear_sched_avx2.cpp). The words
// [older, newer] come from one 32-bit load per output (mono) or from one
// 64-bit frame-pair load per output with its halves reordered (stereo).
#include <emmintrin.h>

#include <cstring>

#include "linear/linear_schedule.h"

namespace res {
namespace linear {
namespace {

// 4 * v of four lanes (see interpolate8 of the AVX2 loops).
inline __m128i interpolate4(__m128i pair, const int32_t* lanes, std::ptrdiff_t stride) {
  const auto* w = reinterpret_cast<const __m128i*>(lanes);
  const __m128i lo_old = _mm_madd_epi16(pair, _mm_loadu_si128(w));
  const __m128i hi_old =
      _mm_madd_epi16(pair, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + stride)));
  const __m128i lo_new =
      _mm_madd_epi16(pair, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 2 * stride)));
  const __m128i hi_new =
      _mm_madd_epi16(pair, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 3 * stride)));
  const __m128i t_old = _mm_srai_epi32(_mm_add_epi32(hi_old, _mm_srai_epi32(lo_old, 16)), 16);
  const __m128i t_new = _mm_srai_epi32(_mm_add_epi32(hi_new, _mm_srai_epi32(lo_new, 16)), 16);
  return _mm_slli_epi32(_mm_add_epi32(t_old, t_new), 2);
}

inline __m128i load32(const int16_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return _mm_cvtsi32_si128(v);
}

// [pL pR cL cR] of two outputs -> [pL cL] [pR cR] per output.
inline __m128i frame_pairs(const int16_t* a, const int16_t* b) {
  const __m128i q = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(q, _MM_SHUFFLE(3, 1, 2, 0)),
                             _MM_SHUFFLE(3, 1, 2, 0));
}

template <int32_t kCh>
void run_sse2(const LinearSchedule& sc, const void* in_v, void* out_v, int32_t j, int32_t base,
              int32_t count, int32_t /*frames*/) {
  const auto* in = static_cast<const int16_t*>(in_v);
  auto* out = static_cast<int16_t*>(out_v);
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(sc.pass + kPad) * kCh;
  // The vector stores may alias anything: keep the fields in locals.
  const int32_t* const off = sc.off;
  const int32_t* const all_lanes = sc.lanes;
  const int32_t pass = sc.pass;
  const int32_t pass_advance = sc.pass_advance;
  while (count >= 4) {
    // Steps of this pass: the last may run into the pad.
    int32_t steps = (pass - j + 3) / 4;
    if (steps > count / 4) {
      steps = count / 4;
    }
    const int16_t* from = in + static_cast<std::ptrdiff_t>(base) * kCh;
    for (int32_t k = 0; k < steps; ++k, j += 4) {
      const int32_t* lanes = all_lanes + static_cast<std::ptrdiff_t>(j) * kCh;
      const int32_t* o = off + j;
      if (kCh == 1) {
        const __m128i p01 = _mm_unpacklo_epi32(load32(from + o[0]), load32(from + o[1]));
        const __m128i p23 = _mm_unpacklo_epi32(load32(from + o[2]), load32(from + o[3]));
        const __m128i v = interpolate4(_mm_unpacklo_epi64(p01, p23), lanes, stride);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(v, v));
        out += 4;
      } else {
        const __m128i va =
            interpolate4(frame_pairs(from + 2 * o[0], from + 2 * o[1]), lanes, stride);
        const __m128i vb =
            interpolate4(frame_pairs(from + 2 * o[2], from + 2 * o[3]), lanes + 4, stride);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(va, vb));
        out += 8;
      }
    }
    count -= 4 * steps;
    if (j >= pass) {
      j -= pass;
      base += pass_advance;
    }
  }
  schedule_frames<kCh>(sc, in, out, j, base, count);
}

const LinearFormSet kSse2Set = {run_16bit<run_sse2<1>, run_sse2<2>>, true, nullptr};

}  // namespace
}  // namespace linear

MULO_RES_REGISTER_FORM_SET(linear::LinearFormSet, kFormSse2, linear::kSse2Set)

}  // namespace res
