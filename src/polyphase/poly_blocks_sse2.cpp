// SPDX-License-Identifier: MIT
// SSE2 form of the 16-bit polyphase filter loop.
//
// Same arithmetic as the scalar form: exact 16 x 16 products summed in 32-bit
// lanes by pairwise multiply-adds, (sum + 16384) >> 15 with wrap-around and
// saturating narrowing. Converters with a per-period schedule
// (poly_schedule.h) take whole groups of eight outputs from it: one plain dot
// product of 2 * T frames per output against its joined row, stereo split
// into plain frames first. The walk does the rest: there the past window is
// loaded oldest first and reversed in registers, stereo frame pairs are
// regrouped L L R R to meet tap pairs, and four outputs (mono) or four stereo
// frames are finished together.
//
// Self-contained but for the internal-linkage helpers of core/simd/ (each
// unit compiles its own copy with its own flags).
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "core/simd/res_simd_sse2.h"
#include "polyphase/poly_forms.h"
#include "polyphase/poly_schedule.h"

namespace res {
namespace {

using namespace simd;  // the helpers of core/simd/

inline __m128i load64(const int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline __m128i reverse8(__m128i v) {
  v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B);
  return _mm_shuffle_epi32(v, 0x4E);
}
inline __m128i reverse_frames(__m128i v) { return _mm_shuffle_epi32(v, 0x1B); }
inline __m128i pair_frames(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xD8), 0xD8);
}
// The two tap pairs in the low half of v, each twice: p0 p0 p1 p1.
inline __m128i pair_taps(__m128i v) { return _mm_shuffle_epi32(v, 0x50); }

// Two stereo frames from their alternating (L, R) partials: [L0 R0 L1 R1].
inline __m128i reduce_frames2(__m128i a, __m128i b) {
  return _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

template <int T>
inline __m128i mono_sums(const int16_t* buf, int32_t p, const int16_t* pr, const int16_t* fr) {
  __m128i acc = _mm_add_epi32(_mm_madd_epi16(reverse8(load128(buf + p - 8)), load128(pr)),
                              _mm_madd_epi16(load128(buf + p), load128(fr)));
  if constexpr (T == 16) {
    acc = _mm_add_epi32(acc, _mm_madd_epi16(reverse8(load128(buf + p - 16)), load128(pr + 8)));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(load128(buf + p + 8), load128(fr + 8)));
  }
  return acc;
}

// Alternating (L, R) partial sums of one stereo frame.
template <int T>
inline __m128i stereo_sums(const int16_t* buf, int32_t p, const int16_t* pr, const int16_t* fr) {
  __m128i acc = _mm_setzero_si128();
  for (int k = 0; k < T / 4; ++k) {
    // Past frames 4k .. 4k+3 nearest first, future frames likewise.
    // Taps 4k .. 4k+3 as two tap pairs, each twice.
    const __m128i pp = pair_taps(load64(pr + 4 * k));
    const __m128i fp = pair_taps(load64(fr + 4 * k));
    const __m128i past = pair_frames(reverse_frames(load128(buf + p - 8 - 8 * k)));
    const __m128i future = pair_frames(load128(buf + p + 8 * k));
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(past, pp), _mm_madd_epi16(future, fp)));
  }
  return acc;
}

// Partial sums of one output of the schedule: its 2 * T frames of one
// channel from x (oldest first) against its joined row.
template <int T>
inline __m128i joined_sums(const int16_t* x, const int16_t* row) {
  const __m128i* r = reinterpret_cast<const __m128i*>(row);  // rows are 64-byte aligned
  __m128i acc = _mm_add_epi32(_mm_madd_epi16(load128(x), _mm_load_si128(r)),
                              _mm_madd_epi16(load128(x + 8), _mm_load_si128(r + 1)));
  if constexpr (T == 16) {
    acc = _mm_add_epi32(acc, _mm_madd_epi16(load128(x + 16), _mm_load_si128(r + 2)));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(load128(x + 24), _mm_load_si128(r + 3)));
  }
  return acc;
}

// Eight outputs' partial sums -> their eight rounded sums, narrowed.
template <typename Part>
inline __m128i eight_outputs(Part part) {
  const __m128i lo = reduce4(part(0), part(1), part(2), part(3));
  const __m128i hi = reduce4(part(4), part(5), part(6), part(7));
  return _mm_packs_epi32(round_q15(lo), round_q15(hi));
}

// Splits `frames` stereo frames of src into the plain frames of l and r.
inline void split_channels(const int16_t* src, int32_t frames, int16_t* l, int16_t* r) {
  // Four frames to [L L L L R R R R].
  auto split4 = [](__m128i v) {
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xD8), 0xD8);
    return _mm_shuffle_epi32(v, 0xD8);
  };
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8) {
    const __m128i a = split4(load128(src + 2 * f));
    const __m128i b = split4(load128(src + 2 * f + 8));
    _mm_store_si128(reinterpret_cast<__m128i*>(l + f), _mm_unpacklo_epi64(a, b));
    _mm_store_si128(reinterpret_cast<__m128i*>(r + f), _mm_unpackhi_epi64(a, b));
  }
  for (; f < frames; ++f) {
    l[f] = src[2 * f];
    r[f] = src[2 * f + 1];
  }
}

// Outputs of the state's per-period schedule (poly_schedule.h), eight at a
// time; stereo runs over both channels split into plain frames first.
template <int T, int C>
int32_t schedule_outputs(NewResamplerState* s, int32_t in_frames, int16_t* out) {
  const PolySchedule* const sc = s->schedule;
  if (sc == nullptr) {
    return 0;
  }
  const int16_t* const rows = sc->rows;
  const std::ptrdiff_t* const offset = sc->offset;
  if constexpr (C == 1) {
    const int16_t* const x = s->work_buf;
    auto group = [&](std::ptrdiff_t q, int32_t i, int32_t first) {
      const int16_t* const xq = value_address(x, q - T);
      const __m128i v = eight_outputs(
          [&](int g) { return joined_sums<T>(xq + offset[i + g], rows + (i + g) * 2 * T); });
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + first), v);
    };
    return poly_schedule_run<T, 1, 8>(s, in_frames, group);
  } else {
    constexpr int32_t kFrames = 2 * T + RES_MAX_BLOCK_FRAMES;
    alignas(16) int16_t chan[2][kFrames];
    const int32_t frames = (s->hist_count + in_frames * C) / C;
    if (frames > kFrames) {
      return 0;
    }
    split_channels(s->work_buf, frames, chan[0], chan[1]);
    auto group = [&](std::ptrdiff_t q, int32_t i, int32_t first) {
      const int16_t* const lq = value_address(chan[0], q - T);
      const int16_t* const rq = value_address(chan[1], q - T);
      const __m128i l = eight_outputs(
          [&](int g) { return joined_sums<T>(lq + offset[i + g], rows + (i + g) * 2 * T); });
      const __m128i r = eight_outputs(
          [&](int g) { return joined_sums<T>(rq + offset[i + g], rows + (i + g) * 2 * T); });
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * first), _mm_unpacklo_epi16(l, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * first + 8), _mm_unpackhi_epi16(l, r));
    };
    return poly_schedule_run<T, 2, 8>(s, in_frames, group);
  }
}

template <int T, int C>
int32_t block(NewResamplerState* s, int32_t in_frames, int16_t* out) {
  const int16_t* const buf = s->work_buf;
  __m128i q[4];
  auto sums = [&](int k, int32_t p, const int16_t* pr, const int16_t* fr) {
    q[k] = C == 1 ? mono_sums<T>(buf, p, pr, fr) : stereo_sums<T>(buf, p, pr, fr);
  };
  auto finish = [&](int count, int32_t first) {
    for (int k = count; k < 4; ++k) {
      q[k] = _mm_setzero_si128();  // lanes past the end of the block, not stored
    }
    __m128i v;
    if constexpr (C == 1) {
      const __m128i r = round_q15(reduce4(q[0], q[1], q[2], q[3]));
      v = _mm_packs_epi32(r, r);
    } else {
      v = _mm_packs_epi32(round_q15(reduce_frames2(q[0], q[1])),
                          round_q15(reduce_frames2(q[2], q[3])));
    }
    store_part(out + first * C, v, count * C);
  };
  const int32_t scheduled = schedule_outputs<T, C>(s, in_frames, out);
  out += scheduled * C;
  return scheduled + poly_walk_groups<T, C, 4>(s, in_frames, sums, finish);
}

const Poly16BlockSet kSse2Set = {{{block<8, 1>, block<8, 2>}, {block<16, 1>, block<16, 2>}}};

}  // namespace

MULO_RES_REGISTER_FORM_SET(Poly16BlockSet, kFormSse2, kSse2Set)

}  // namespace res
