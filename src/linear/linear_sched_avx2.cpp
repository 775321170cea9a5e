// SPDX-License-Identifier: MIT
// AVX2 loops of the scheduled linear interpolation, 16-bit samples, one or
// two channels: eight output frames a step.
//
// Each output needs a word with its older value in the lower and the newer
// one in the upper half (stereo: one such word per channel). Where the
// frames of a step lie close together they come from one 256-bit load of
// the block and a permutation listed per entry; otherwise, and near the end
// of the block where such a load would read past it, from a gather at the
// older frames' addresses (mono: 32-bit, stereo: whole frame pairs,
// reordered). A weight w
// below 2^31 is split as w = h * 2^16 + l with l a signed 16-bit value, and
// floor(x * w / 2^32) = floor((x * h + floor(x * l / 2^16)) / 2^16): both
// products fit a 32-bit lane, so pmaddwd with a weight word that has the
// other half zero forms each of them, and the result equals the 64-bit
// product's upper word that the scalar loop takes.
#include <immintrin.h>

#include "linear/linear_schedule.h"

namespace res {
namespace linear {
namespace {

// Lane words: 0 (w_old low, older value), 1 (w_old high, older value),
// 2 (w_new low, newer value), 3 (w_new high, newer value).
inline __m256i interpolate8(__m256i pair, const int32_t* lanes, std::ptrdiff_t stride) {
  const __m256i* w = reinterpret_cast<const __m256i*>(lanes);
  const __m256i lo_old = _mm256_madd_epi16(pair, _mm256_loadu_si256(w));
  const __m256i hi_old =
      _mm256_madd_epi16(pair, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + stride)));
  const __m256i lo_new = _mm256_madd_epi16(
      pair, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + 2 * stride)));
  const __m256i hi_new = _mm256_madd_epi16(
      pair, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + 3 * stride)));
  const __m256i t_old =
      _mm256_srai_epi32(_mm256_add_epi32(hi_old, _mm256_srai_epi32(lo_old, 16)), 16);
  const __m256i t_new =
      _mm256_srai_epi32(_mm256_add_epi32(hi_new, _mm256_srai_epi32(lo_new, 16)), 16);
  // 4 * v, saturated to int16 by the pack (|v| < 2^14: no wrap).
  return _mm256_slli_epi32(_mm256_add_epi32(t_old, t_new), 2);
}

// Word [older, newer] of 8 mono outputs from one load of 16 values: word i
// of the load holds values 2i and 2i + 1, so an output whose older value has
// an odd distance r from the first takes the upper half of word r / 2 and
// the lower half of the next.
inline __m256i window_pairs_mono(const int16_t* first, const uint8_t* win) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
  const __m256i word = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(win)));
  const __m256i shift =
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(win + 8)));
  const __m256i lo = _mm256_permutevar8x32_epi32(v, word);
  const __m256i hi = _mm256_permutevar8x32_epi32(v, _mm256_add_epi32(word, _mm256_set1_epi32(1)));
  // A shift by 32 clears the word, so even distances take `lo` alone.
  return _mm256_or_si256(_mm256_srlv_epi32(lo, shift),
                         _mm256_sllv_epi32(hi, _mm256_sub_epi32(_mm256_set1_epi32(32), shift)));
}

// The same from one load per group of 4 outputs (lanes 4 to 7 from the
// second, their distances counted from its first value).
inline __m256i window_pairs_mono_split(const int16_t* first_a, const int16_t* first_b,
                                       const uint8_t* win) {
  const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first_a));
  const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first_b));
  const __m256i word = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(win)));
  const __m256i next = _mm256_add_epi32(word, _mm256_set1_epi32(1));
  const __m256i shift =
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(win + 8)));
  const __m256i lo = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(va, word),
                                        _mm256_permutevar8x32_epi32(vb, word), 0xF0);
  const __m256i hi = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(va, next),
                                        _mm256_permutevar8x32_epi32(vb, next), 0xF0);
  return _mm256_or_si256(_mm256_srlv_epi32(lo, shift),
                         _mm256_sllv_epi32(hi, _mm256_sub_epi32(_mm256_set1_epi32(32), shift)));
}

// Frame pairs [older, newer] of 4 stereo outputs from one load of 8 frames.
inline __m256i window_pairs_stereo(const int16_t* first, const uint8_t* win) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
  return _mm256_permutevar8x32_epi32(
      v, _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(win))));
}

template <int32_t kCh>
void run_avx2(const LinearSchedule& sc, const void* in_v, void* out_v, int32_t j, int32_t base,
              int32_t count, int32_t frames) {
  const auto* in = static_cast<const int16_t*>(in_v);
  auto* out = static_cast<int16_t*>(out_v);
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(sc.pass + kPad) * kCh;
  // [p0 c0 p1 c1] of a frame pair -> words [p0 c0] [p1 c1] per frame pair.
  const __m256i reorder = _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15, 0,
                                           1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
  // Window loads stay inside the block: the last frame a step's load reads
  // (from its last group's first older frame) must be a frame of the block.
  const int32_t window = kCh == 1 ? kAvx2MonoWindow : kAvx2StereoWindow;
  const int32_t last_group = (kCh == 1 && sc.window_split == 0) ? 0 : 4;
  // The vector stores may alias anything: keep the schedule's fields in
  // locals so that they are not read again after every store.
  const int32_t* const off = sc.off;
  const int32_t* const all_lanes = sc.lanes;
  const uint8_t* const win = sc.window;
  const bool split = sc.window_split != 0;
  const int32_t pass = sc.pass;
  const int32_t pass_advance = sc.pass_advance;
  while (count >= 8) {
    // Steps of this pass: the last may run into the pad.
    int32_t steps = (pass - j + 7) / 8;
    if (steps > count / 8) {
      steps = count / 8;
    }
    const __m256i vbase = _mm256_set1_epi32(base);
    for (int32_t k = 0; k < steps; ++k, j += 8) {
      const int32_t* lanes = all_lanes + static_cast<std::ptrdiff_t>(j) * kCh;
      const bool from_window = win != nullptr && base + off[j + last_group] + window <= frames;
      if (kCh == 1) {
        __m256i pair;
        if (from_window && split) {
          pair = window_pairs_mono_split(in + base + off[j], in + base + off[j + 4],
                                         win + j * kAvx2WindowBytes);
        } else if (from_window) {
          pair = window_pairs_mono(in + base + off[j], win + j * kAvx2WindowBytes);
        } else {
          const __m256i idx = _mm256_add_epi32(
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(off + j)), vbase);
          pair = _mm256_i32gather_epi32(reinterpret_cast<const int*>(in), idx, 2);
        }
        const __m256i v = interpolate8(pair, lanes, stride);
        const __m256i p = _mm256_packs_epi32(v, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, 0x08)));
        out += 8;
      } else {
        __m256i qa, qb;
        if (from_window) {
          qa = window_pairs_stereo(in + 2 * static_cast<std::ptrdiff_t>(base + off[j]),
                                   win + j * kAvx2WindowBytes);
          qb = window_pairs_stereo(in + 2 * static_cast<std::ptrdiff_t>(base + off[j + 4]),
                                   win + (j + 4) * kAvx2WindowBytes);
        } else {
          const __m256i idx = _mm256_add_epi32(
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(off + j)), vbase);
          qa = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(in),
                                      _mm256_castsi256_si128(idx), 4);
          qb = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(in),
                                      _mm256_extracti128_si256(idx, 1), 4);
        }
        const __m256i va = interpolate8(_mm256_shuffle_epi8(qa, reorder), lanes, stride);
        const __m256i vb = interpolate8(_mm256_shuffle_epi8(qb, reorder), lanes + 8, stride);
        const __m256i p = _mm256_packs_epi32(va, vb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(p, 0xD8));
        out += 16;
      }
    }
    count -= 8 * steps;
    if (j >= pass) {
      j -= pass;
      base += pass_advance;
    }
  }
  schedule_frames<kCh>(sc, in, out, j, base, count);
}

void fill_window(LinearSchedule& sc) {
  const int32_t ch = sc.channels;
  if (sc.window == nullptr) {
    return;
  }
  // Steps start before the end of the pass (a stereo step's second group
  // within 4 after it); the entries near the end of the pad start none.
  const int32_t entries = sc.pass + kPad;
  for (int32_t e = 0; e < entries; ++e) {
    uint8_t* win = sc.window + static_cast<std::ptrdiff_t>(e) * kAvx2WindowBytes;
    for (int32_t b = 0; b < kAvx2WindowBytes; ++b) {
      win[b] = 0;
    }
    const int32_t group = ch == 1 ? 8 : 4;
    if (e + group > entries) {
      continue;
    }
    for (int32_t k = 0; k < group; ++k) {
      const int32_t from = sc.window_split != 0 && k >= 4 ? sc.off[e + 4] : sc.off[e];
      const auto rel = static_cast<uint8_t>(sc.off[e + k] - from);
      if (ch == 1) {
        win[k] = static_cast<uint8_t>(rel >> 1);
        win[8 + k] = static_cast<uint8_t>((rel & 1) * 16);
      } else {
        win[2 * k] = rel;
        win[2 * k + 1] = static_cast<uint8_t>(rel + 1);
      }
    }
  }
}

const LinearFormSet kAvx2Set = {run_16bit<run_avx2<1>, run_avx2<2>>, true, fill_window};

}  // namespace
}  // namespace linear

MULO_RES_REGISTER_FORM_SET(linear::LinearFormSet, kFormAvx2, linear::kAvx2Set)

}  // namespace res
