// SPDX-License-Identifier: MIT
// AVX2 form of the 16-bit polyphase filter loop (this unit alone is compiled
// with -mavx2; a converter uses it only when the CPU reports AVX2).
//
// Each output sums the past-side frames, nearest first, against the phase
// row and the future-side frames against the mirror row: exact 16 x 16
// products summed in 32-bit lanes by pairwise multiply-adds, then
// (sum + 16384) >> 15 with wrap-around and saturating narrowing, exactly as
// the scalar form. Converters with a per-period schedule (poly_schedule.h)
// take whole groups of eight outputs from it: one plain dot product of 2 * T
// frames per output against its joined row, the partial sums of eight outputs
// reduced by unpacks and adds, stereo split into plain frames first.
// Converters whose period is three outputs take whole groups of periods in
// lanes instead (period_lanes below). The walk does the rest: there the past
// window is loaded oldest first and reversed in registers, and eight outputs
// (four stereo frames) are reduced together.
//
// Self-contained but for the internal-linkage helpers of core/simd/ (each
// unit compiles its own copy with its own flags).
#include <immintrin.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/simd/res_simd_avx2.h"
#include "mulo_res_common.h"
#include "polyphase/poly_forms.h"
#include "polyphase/poly_schedule.h"

namespace res {
namespace {

using namespace simd;  // the helpers of core/simd/

// Reverses the sixteen int16 of v.
inline __m256i reverse16(__m256i v) {
  const __m256i m = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15,
                                     12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, m), 0x4E);
}
inline __m128i reverse8(__m128i v) {
  const __m128i m = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  return _mm_shuffle_epi8(v, m);
}
// Reverses the eight stereo frames (32-bit units) of v.
inline __m256i reverse_frames(__m256i v) {
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}
// Regroups each pair of frames L(a) R(a) L(b) R(b) as L(a) L(b) R(a) R(b).
inline __m256i pair_frames(__m256i v) {
  const __m256i m = _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15, 0, 1, 4,
                                     5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
  return _mm256_shuffle_epi8(v, m);
}
// Tap pairs (2k, 2k+1) for frame pairs k = first .. first+3, each twice.
inline __m256i pair_taps(__m256i row_pairs, int first) {
  const __m256i idx = first == 0 ? _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)
                                 : _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  return _mm256_permutevar8x32_epi32(row_pairs, idx);
}

// Partial sums of one output (mono) or one stereo frame (lanes alternating
// left and right) at value position p of the buffer.
template <int T, int C>
inline __m256i output_sums(const int16_t* buf, int32_t p, const int16_t* past_row,
                           const int16_t* future_row) {
  if constexpr (C == 1 && T == 16) {
    const __m256i past = reverse16(load256(buf + p - 16));
    return _mm256_add_epi32(_mm256_madd_epi16(past, load256(past_row)),
                            _mm256_madd_epi16(load256(buf + p), load256(future_row)));
  } else if constexpr (C == 1 && T == 8) {
    const __m128i past = reverse8(load128(buf + p - 8));
    const __m128i s = _mm_add_epi32(_mm_madd_epi16(past, load128(past_row)),
                                    _mm_madd_epi16(load128(buf + p), load128(future_row)));
    return _mm256_castsi128_si256(s);  // upper lanes are never read
  } else {
    // Stereo: past frames nearest first are the reversed run of T frames
    // before p; frame pairs meet tap pairs, one multiply-add per 16 products.
    __m256i acc;
    if constexpr (T == 16) {
      const __m256i pr = load256(past_row);
      const __m256i fr = load256(future_row);
      const __m256i near = pair_frames(reverse_frames(load256(buf + p - 16)));  // frames p-1 .. p-8
      const __m256i far = pair_frames(reverse_frames(load256(buf + p - 32)));  // frames p-9 .. p-16
      acc = _mm256_add_epi32(_mm256_madd_epi16(near, pair_taps(pr, 0)),
                             _mm256_madd_epi16(far, pair_taps(pr, 4)));
      acc =
          _mm256_add_epi32(acc, _mm256_madd_epi16(pair_frames(load256(buf + p)), pair_taps(fr, 0)));
      acc = _mm256_add_epi32(
          acc, _mm256_madd_epi16(pair_frames(load256(buf + p + 16)), pair_taps(fr, 4)));
    } else {
      // Rows of eight taps: read exactly the row.
      const __m256i pr = _mm256_castsi128_si256(load128(past_row));
      const __m256i fr = _mm256_castsi128_si256(load128(future_row));
      const __m256i near = pair_frames(reverse_frames(load256(buf + p - 16)));  // frames p-1 .. p-8
      acc = _mm256_add_epi32(_mm256_madd_epi16(near, pair_taps(pr, 0)),
                             _mm256_madd_epi16(pair_frames(load256(buf + p)), pair_taps(fr, 0)));
    }
    return acc;
  }
}

// Folds the partial sums of a group into output order: eight mono outputs,
// or four stereo frames as L R L R ...
template <int T, int C>
inline __m256i fold(const __m256i* part) {
  if constexpr (C == 1 && T == 8) {
    // Four 128-bit partials per half: reduce each half separately.
    __m128i h[8];
    for (int g = 0; g < 8; ++g) {
      h[g] = _mm256_castsi256_si128(part[g]);
    }
    const __m128i a = _mm_hadd_epi32(_mm_hadd_epi32(h[0], h[1]), _mm_hadd_epi32(h[2], h[3]));
    const __m128i b = _mm_hadd_epi32(_mm_hadd_epi32(h[4], h[5]), _mm_hadd_epi32(h[6], h[7]));
    return _mm256_set_m128i(b, a);
  } else if constexpr (C == 1) {
    return reduce8(part);
  } else {
    // part[g] alternates left and right partials of frame g (g < 4).
    const __m256i a = _mm256_add_epi32(_mm256_unpacklo_epi64(part[0], part[1]),
                                       _mm256_unpackhi_epi64(part[0], part[1]));
    const __m256i b = _mm256_add_epi32(_mm256_unpacklo_epi64(part[2], part[3]),
                                       _mm256_unpackhi_epi64(part[2], part[3]));
    // a = [f0 f1 | f0' f1'] as (L, R) partials of each half, b likewise for f2, f3.
    const __m256i s = _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                                       _mm256_permute2x128_si256(a, b, 0x31));
    return s;  // [L0 R0 L1 R1 L2 R2 L3 R3]
  }
}

// Both channels of the block staged in the state as plain frames: history
// and block, RES_MAX_BLOCK_FRAMES at most.
template <int T>
struct ChannelFrames {
  static constexpr int32_t kFrames = 2 * T + RES_MAX_BLOCK_FRAMES;
  alignas(32) int16_t chan[2][kFrames];
  // False (nothing split) when the staged frames do not fit.
  bool split(const NewResamplerState* s, int32_t in_frames) {
    const int32_t frames = (s->hist_count + in_frames * 2) / 2;
    if (frames > kFrames) {
      return false;
    }
    simd::split_stereo(s->work_buf, frames, chan[0], chan[1]);
    return true;
  }
};

// Periods of three outputs (L = 3, M = 1 or 2, as 16000 -> 48000 and
// 8000 -> 12000), mono: the three outputs of a period have fixed phases, rows
// and input offsets, so the outputs of many periods are computed in lanes,
// one output of the period at a time. Each output's two rows are joined into
// one row over its window (the past row reversed, then the future row); one
// multiply-add of 16 samples against a broadcast tap pair gives that pair of
// taps for eight periods (M = 2: windows two frames apart, one load; M = 1:
// the samples from offset j give the even periods, from j + 1 the odd ones).
// No lane sums to reduce, no phase step to decode. The sums are those of the
// walk (they wrap modulo 2^32, so the order of the products does not matter).
// Returns the outputs of whole groups and leaves the state where the walk
// takes over; returns 0 and changes nothing when the converter does not have
// such periods or its rows are not the steady ones.
// The joined rows and input offsets of the three outputs of a period.
template <int T>
struct PeriodRows {
  static constexpr int kL = 3;
  alignas(32) int16_t rows[kL][2 * T];
  int32_t offset[kL];
  int32_t down;
};

// Fills r when the state has such periods and its rows are the steady ones.
template <int T>
bool period_rows(const NewResamplerState* s, PeriodRows<T>& r) {
  constexpr int kL = PeriodRows<T>::kL;
  const int32_t up = s->up_factor, down = s->down_factor;
  if (up != kL || (down != 1 && down != 2) || s->steps_follow_rule == 0) {
    return false;
  }
  const int16_t* const filttab = s->filttab;
  const uint32_t* const steps = s->nextphasetab;
  const int32_t phase0 = s->phase;
  if (phase0 < 0 || phase0 >= kL || s->phase_row != filttab + phase0 * T ||
      s->mirror_row != filttab + step_mirror_row(steps[(phase0 + kL - down) % kL]) * T) {
    return false;
  }
  int32_t advance = 0;
  const int16_t* future = s->mirror_row;
  int32_t phase = phase0;
  for (int k = 0; k < kL; ++k) {
    const int16_t* past = filttab + phase * T;
    for (int j = 0; j < T; ++j) {
      r.rows[k][j] = past[T - 1 - j];
      r.rows[k][T + j] = future[j];
    }
    r.offset[k] = advance;
    const uint32_t e = steps[phase];
    advance += step_advance_frames(e);
    future = filttab + step_mirror_row(e) * T;
    phase = (phase + down) % kL;
  }
  r.down = down;
  return advance == down;
}

// Whole groups of periods over one channel held as plain frames in x_buf,
// from frame p while outputs stand before frame end; output frame n goes to
// out[n * C]. Advances p and returns the output frames.
// Out of line, so that the placement of its loop does not move with the
// code of the block function around it.
template <int T, int C>
__attribute__((noinline)) int32_t period_groups(const int16_t* x_buf, int32_t& p, int32_t end,
                                                const PeriodRows<T>& r, int16_t* out) {
  constexpr int kL = PeriodRows<T>::kL;
  auto pair_at = [](const int16_t* h) {
    int32_t v;
    std::memcpy(&v, h, sizeof v);
    return _mm256_set1_epi32(v);
  };
  int32_t produced = 0;
  auto groups = [&](auto m) {
    constexpr int kDown = decltype(m)::value;
    constexpr int kPeriods = kDown == 1 ? 16 : 8;
    while (p + r.offset[kL - 1] + (kPeriods - 1) * kDown < end) {
      alignas(16) int16_t res[kL][kPeriods];
      for (int k = 0; k < kL; ++k) {
        const int16_t* x = x_buf + p + r.offset[k] - T;  // window of period 0, oldest first
        __m256i a = _mm256_setzero_si256();
        __m256i b = _mm256_setzero_si256();
        for (int j = 0; j < 2 * T; j += 2) {
          const __m256i c = pair_at(r.rows[k] + j);
          a = _mm256_add_epi32(a, _mm256_madd_epi16(load256(x + j), c));
          if constexpr (kDown == 1) {
            b = _mm256_add_epi32(b, _mm256_madd_epi16(load256(x + j + 1), c));
          }
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(res[k]), round_pack8(a));
        if constexpr (kDown == 1) {
          _mm_store_si128(reinterpret_cast<__m128i*>(res[k] + 8), round_pack8(b));
        }
      }
      // Lane l of a is period l (M = 2) or period 2l (M = 1); of b period 2l + 1.
      int16_t* o = out + produced * C;
      for (int l = 0; l < 8; ++l) {
        for (int k = 0; k < kL; ++k) {
          if constexpr (kDown == 1) {
            o[(kL * 2 * l + k) * C] = res[k][l];
            o[(kL * (2 * l + 1) + k) * C] = res[k][8 + l];
          } else {
            o[(kL * l + k) * C] = res[k][l];
          }
        }
      }
      produced += kL * kPeriods;
      p += kPeriods * kDown;
    }
  };
  if (r.down == 1) {
    groups(std::integral_constant<int, 1>{});
  } else {
    groups(std::integral_constant<int, 2>{});
  }
  return produced;
}

// Periods of three outputs (L = 3, M = 1 or 2, as 16000 -> 48000 and
// 8000 -> 12000): the three outputs of a period have fixed phases, rows and
// input offsets, so the outputs of many periods are computed in lanes, one
// output of the period at a time. Each output's two rows are joined into one
// row over its window (the past row reversed, then the future row); one
// multiply-add of 16 samples against a broadcast tap pair gives that pair of
// taps for eight periods (M = 2: windows two frames apart, one load; M = 1:
// the samples from offset j give the even periods, from j + 1 the odd ones).
// No lane sums to reduce, no phase step to decode. Stereo runs the same over
// each channel, split into frames of its own first. The sums are those of the
// walk (they wrap modulo 2^32, so the order of the products does not matter).
// Returns the output frames of whole groups and leaves the state where the
// walk takes over; returns 0 and changes nothing when the converter does not
// have such periods or its rows are not the steady ones.
template <int T, int C>
int32_t period_lanes(NewResamplerState* s, int32_t in_frames, int16_t* out) {
  PeriodRows<T> r;
  if (!period_rows<T>(s, r)) {
    return 0;
  }
  const int32_t base = s->hist_count - (T - 1) * C;  // values
  const int32_t end = (base + in_frames * C) / C;    // frames
  const int32_t start = (base + s->in_pos) / C;
  int32_t p = start;
  int32_t produced;
  if constexpr (C == 1) {
    produced = period_groups<T, 1>(s->work_buf, p, end, r, out);
  } else {
    ChannelFrames<T> frames;
    if (!frames.split(s, in_frames)) {
      return 0;
    }
    produced = period_groups<T, 2>(frames.chan[0], p, end, r, out);
    int32_t p1 = start;
    period_groups<T, 2>(frames.chan[1], p1, end, r, out + 1);
  }
  // Whole periods: phase and rows are where they were.
  s->in_pos = p * C - base;
  return produced;
}

// Eight partial-sum vectors -> [sum q0 .. sum q7], by unpacks and adds
// (cheaper than horizontal adds).
inline __m256i reduce8_unpack(const __m256i* q) {
  auto pairs = [](__m256i a, __m256i b) {
    return _mm256_add_epi32(_mm256_unpacklo_epi32(a, b), _mm256_unpackhi_epi32(a, b));
  };
  auto quads = [](__m256i a, __m256i b) {
    return _mm256_add_epi32(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
  };
  const __m256i a = quads(pairs(q[0], q[1]), pairs(q[2], q[3]));  // q0..q3, per half
  const __m256i b = quads(pairs(q[4], q[5]), pairs(q[6], q[7]));
  return _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                          _mm256_permute2x128_si256(a, b, 0x31));
}

// Partial sums of one output of the schedule: its 2 * T frames of one channel
// from x (oldest first) against its joined row.
template <int T>
inline __m256i joined_sums(const int16_t* x, const int16_t* row) {
  const __m256i* r = reinterpret_cast<const __m256i*>(row);  // rows are 64-byte aligned
  __m256i acc = _mm256_madd_epi16(load256(x), _mm256_load_si256(r));
  if constexpr (T == 16) {
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(load256(x + 16), _mm256_load_si256(r + 1)));
  }
  return acc;
}

// Outputs of the state's per-period schedule (poly_schedule.h), eight at a
// time; stereo runs over both channels split into plain frames first.
template <int T, int C>
__attribute__((noinline)) int32_t schedule_outputs(NewResamplerState* s, int32_t in_frames,
                                                   int16_t* out) {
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
      __m256i part[8];
      for (int g = 0; g < 8; ++g) {
        part[g] = joined_sums<T>(xq + offset[i + g], rows + (i + g) * 2 * T);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + first), round_pack8(reduce8_unpack(part)));
    };
    return poly_schedule_run<T, 1, 8>(s, in_frames, group);
  } else {
    ChannelFrames<T> frames;
    if (!frames.split(s, in_frames)) {
      return 0;
    }
    const int16_t* const xl = frames.chan[0];
    const int16_t* const xr = frames.chan[1];
    const __m256i frame_order =
        _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                         11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i round = _mm256_set1_epi32(16384);
    auto group = [&](std::ptrdiff_t q, int32_t i, int32_t first) {
      const int16_t* const lq = value_address(xl, q - T);
      const int16_t* const rq = value_address(xr, q - T);
      __m256i pl[8], pr[8];
      for (int g = 0; g < 8; ++g) {
        const int16_t* row = rows + (i + g) * 2 * T;
        pl[g] = joined_sums<T>(lq + offset[i + g], row);
        pr[g] = joined_sums<T>(rq + offset[i + g], row);
      }
      const __m256i l = _mm256_srai_epi32(_mm256_add_epi32(reduce8_unpack(pl), round), 15);
      const __m256i r = _mm256_srai_epi32(_mm256_add_epi32(reduce8_unpack(pr), round), 15);
      // Per half: L L L L R R R R, then frame by frame.
      const __m256i v = _mm256_shuffle_epi8(_mm256_packs_epi32(l, r), frame_order);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * first), v);
    };
    return poly_schedule_run<T, 2, 8>(s, in_frames, group);
  }
}

template <int T, int C>
int32_t block(NewResamplerState* s, int32_t in_frames, int16_t* out) {
  constexpr int kGroup = C == 1 ? 8 : 4;
  const int16_t* const buf = s->work_buf;
  __m256i part[8];
  auto sums = [&](int k, int32_t p, const int16_t* pr, const int16_t* fr) {
    part[k] = output_sums<T, C>(buf, p, pr, fr);
  };
  auto finish = [&](int count, int32_t first) {
    for (int k = count; k < kGroup; ++k) {
      part[k] = _mm256_setzero_si256();  // lanes past the end of the block, not stored
    }
    const __m128i v = round_pack8(fold<T, C>(part));
    store_part(out + first * C, v, count * C);
  };
  int32_t made = 0;
  if constexpr (T == 16) {
    made = period_lanes<T, C>(s, in_frames, out);
    out += made * C;
  }
  // Periods of three outputs stay with period_lanes and the walk: the few
  // outputs past its groups gain nothing from the schedule (and splitting a
  // stereo block again would cost more).
  const bool lanes_pair = T == 16 && s->up_factor == PeriodRows<16>::kL;
  const int32_t scheduled = lanes_pair ? 0 : schedule_outputs<T, C>(s, in_frames, out);
  out += scheduled * C;
  made += scheduled;
  return made + poly_walk_groups<T, C, kGroup>(s, in_frames, sums, finish);
}

const Poly16BlockSet kAvx2Set = {{{block<8, 1>, block<8, 2>}, {block<16, 1>, block<16, 2>}}};

}  // namespace

MULO_RES_REGISTER_FORM_SET(Poly16BlockSet, kFormAvx2, kAvx2Set)

}  // namespace res
