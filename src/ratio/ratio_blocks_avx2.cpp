// AVX2 form of the integer-ratio block functions (this unit alone is compiled
// with -mavx2; a converter uses it only when the CPU reports AVX2).
//
// Same arithmetic as the scalar form: exact 16 x 16 products summed in 32-bit
// lanes by pairwise multiply-adds, eight outputs reduced together, then
// (sum + 16384) >> 15 with wrap-around and saturating narrowing to int16.
// Rows of 16 or more taps take one 256-bit multiply-add per 16 taps; 8-tap
// phases pair two phases of the same window in one 256-bit step. Stereo uses
// spread coefficient rows (each tap beside a zero), so interleaved frames need
// no shuffles.
//
// Self-contained on purpose: nothing inline is shared with other units, so no
// function compiled with AVX2 can stand in for a baseline one.
#include <immintrin.h>

#include <cstring>

#include "ratio/ratio_engine.h"

namespace res {
namespace {

inline __m256i load256(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline __m128i load128(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Eight partial-sum vectors -> [sum q0 .. sum q7].
inline __m256i reduce8(const __m256i* q) {
  const __m256i h01 = _mm256_hadd_epi32(q[0], q[1]);
  const __m256i h23 = _mm256_hadd_epi32(q[2], q[3]);
  const __m256i h45 = _mm256_hadd_epi32(q[4], q[5]);
  const __m256i h67 = _mm256_hadd_epi32(q[6], q[7]);
  const __m256i a = _mm256_hadd_epi32(h01, h23);  // [q0..q3 low lanes | q0..q3 high lanes]
  const __m256i b = _mm256_hadd_epi32(h45, h67);
  return _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                          _mm256_permute2x128_si256(a, b, 0x31));
}

// Rounds eight sums and narrows them, saturating, to eight int16 in order.
inline __m128i round_pack8(__m256i s) {
  const __m256i r = _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(16384)), 15);
  const __m256i p = _mm256_packs_epi32(r, r);  // per lane: r0..r3 r0..r3 | r4..r7 r4..r7
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, 0x08));
}

inline void store_part(int16_t* out, __m128i v, int count) {
  if (count == 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    return;
  }
  alignas(16) int16_t tmp[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(tmp), v);
  std::memcpy(out, tmp, static_cast<std::size_t>(count) * sizeof(int16_t));
}

template <int Mode, int C>
struct Addr {
  using G = RatioGeom<Mode>;
  static inline int32_t window(int32_t o) { return (G::up ? o / G::factor : o * G::factor) * C; }
  static inline int row(int32_t o) { return G::up ? static_cast<int>(o % G::factor) : 0; }
};

// Partial sums of one mono output over N taps, N a multiple of 16.
template <int N>
inline __m256i dot_mono(const int16_t* x, const int16_t* h) {
  __m256i acc = _mm256_madd_epi16(load256(x), load256(h));
  for (int t = 16; t < N; t += 16) {
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(load256(x + t), load256(h + t)));
  }
  return acc;
}

// Partial sums of both channels of one stereo output frame over N taps
// (2N interleaved values, N a multiple of 8).
template <int N>
inline void dot_stereo(const int16_t* x, const int16_t* hl, const int16_t* hr, __m256i& l,
                       __m256i& r) {
  __m256i v = load256(x);
  l = _mm256_madd_epi16(v, load256(hl));
  r = _mm256_madd_epi16(v, load256(hr));
  for (int t = 16; t < 2 * N; t += 16) {
    v = load256(x + t);
    l = _mm256_add_epi32(l, _mm256_madd_epi16(v, load256(hl + t)));
    r = _mm256_add_epi32(r, _mm256_madd_epi16(v, load256(hr + t)));
  }
}

template <int Mode>
int32_t block_mono(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  using A = Addr<Mode, 1>;
  constexpr int N = G::stored_taps;
  const int32_t outs = G::up ? in_frames * G::factor : in_frames / G::factor;
  for (int32_t o = 0; o < outs; o += 8) {
    __m256i sums;
    if constexpr (N % 16 == 0) {
      __m256i part[8];
      for (int g = 0; g < 8; ++g) {
        const int32_t oo = o + g < outs ? o + g : outs - 1;
        part[g] = dot_mono<N>(work + A::window(oo), G::coef + A::row(oo) * N);
      }
      sums = reduce8(part);
    } else {
      // 8-tap phases: outputs 2g and 2g+1 are phases k and k+1 of one window
      // (the phase count is even), whose rows lie next to each other.
      static_assert(N == 8 && G::up && G::factor % 2 == 0, "8-tap rows come in phase pairs");
      __m256i part[4];
      for (int g = 0; g < 4; ++g) {
        int32_t oo = o + 2 * g < outs ? o + 2 * g : outs - 2;
        const __m256i win = _mm256_broadcastsi128_si256(load128(work + A::window(oo)));
        part[g] = _mm256_madd_epi16(win, load256(G::coef + A::row(oo) * N));
      }
      // hadd pairs lanes within each half: the result is [s0 s2 s4 s6 | s1 s3 s5 s7].
      const __m256i a = _mm256_hadd_epi32(_mm256_hadd_epi32(part[0], part[1]),
                                          _mm256_hadd_epi32(part[2], part[3]));
      sums = _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }
    const int32_t left = outs - o;
    store_part(out + o, round_pack8(sums), left < 8 ? static_cast<int>(left) : 8);
  }
  return outs;
}

template <int Mode>
int32_t block_stereo(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  using A = Addr<Mode, 2>;
  using S = RatioSpread<Mode>;
  constexpr int N = G::stored_taps;
  const int32_t outs = G::up ? in_frames * G::factor : in_frames / G::factor;
  for (int32_t o = 0; o < outs; o += 4) {
    __m256i part[8];  // L0 R0 L1 R1 L2 R2 L3 R3: the order of the output values
    for (int g = 0; g < 4; ++g) {
      const int32_t oo = o + g < outs ? o + g : outs - 1;
      const SpreadCoefs<N>& row = S::value.row[A::row(oo)];
      dot_stereo<N>(work + A::window(oo), row.left, row.right, part[2 * g], part[2 * g + 1]);
    }
    const int32_t left = outs - o;
    store_part(out + 2 * o, round_pack8(reduce8(part)), left < 4 ? static_cast<int>(2 * left) : 8);
  }
  return outs;
}

const RatioBlockSet kAvx2Set = {{
    {nullptr, nullptr},
    {block_mono<1>, block_stereo<1>},
    {block_mono<2>, block_stereo<2>},
    {block_mono<3>, block_stereo<3>},
    {block_mono<4>, block_stereo<4>},
    {block_mono<5>, block_stereo<5>},
    {block_mono<6>, block_stereo<6>},
}};

}  // namespace

const RatioBlockSet* ratio_blocks_avx2() { return &kAvx2Set; }

}  // namespace res
