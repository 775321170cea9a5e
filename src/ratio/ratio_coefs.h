// SPDX-License-Identifier: MIT
// Q15 coefficient sets of the integer-ratio kernels, tap 0 (oldest sample of
// the window) first, and the geometry of every RatioMode. Constant data only,
// usable at compile time by every kernel form.
#ifndef MULO_RES_RATIO_COEFS_H
#define MULO_RES_RATIO_COEFS_H

#include <cstdint>

namespace res {

// Two phases of 32 taps; phase 1 is phase 0 reversed. Together one symmetric
// 64-tap low-pass at the output rate, split into even and odd taps.
inline constexpr int16_t RES_g_res2x_1x2_coef[64] = {
    // phase 0
    2,
    -10,
    25,
    -56,
    104,
    -177,
    267,
    -368,
    458,
    -509,
    471,
    -279,
    -194,
    1231,
    -3984,
    27810,
    11221,
    -5245,
    3333,
    -2251,
    1509,
    -972,
    584,
    -318,
    146,
    -48,
    -2,
    17,
    -19,
    12,
    -6,
    1,
    // phase 1
    1,
    -6,
    12,
    -19,
    17,
    -2,
    -48,
    146,
    -318,
    584,
    -972,
    1509,
    -2251,
    3333,
    -5245,
    11221,
    27810,
    -3984,
    1231,
    -194,
    -279,
    471,
    -509,
    458,
    -368,
    267,
    -177,
    104,
    -56,
    25,
    -10,
    2,
};

// Symmetric 32-tap half-band decimation filter.
inline constexpr int16_t RES_g_res2x_2x1_coef[32] = {
    -5,   -7,    32,    32,   -106,  -101,  254,  246,   -527,  -536, 1003,
    1114, -1936, -2555, 4940, 14528, 14528, 4940, -2555, -1936, 1114, 1003,
    -536, -527,  246,   254,  -101,  -106,  32,   32,    -7,    -5,
};

// Four phases of eight taps; phase 3 - k is phase k reversed.
inline constexpr int16_t RES_g_res2x_1x4_coef[32] = {
    -169,  818,   -2847, 31847, 3996,  -1129, 267,   -22,   -238,  1404,  -5028,
    25086, 14418, -3707, 970,   -124,  -124,  970,   -3707, 14418, 25086, -5028,
    1404,  -238,  -22,   267,   -1129, 3996,  31847, -2847, 818,   -169,
};

// Symmetric 30-tap decimation filter, stored as 32 values with two zero pads
// so that the sum can run in whole groups of four.
inline constexpr int16_t RES_g_res2x_4x1_coef[32] = {
    -14,  -35,  -29, 49,   193,   295,  179,  -256, -864, -1197, -690, 980, 3570, 6250, 7958, 7958,
    6250, 3570, 980, -690, -1197, -864, -256, 179,  295,  193,   49,   -29, -35,  -14,  0,    0,
};

// Six phases of eight taps; phase 5 - k is phase k reversed.
inline constexpr int16_t RES_g_res2x_1x6_coef[48] = {
    -131,  595,   -2042, 32357, 2554,  -735,  175,   -15,   -257,  1307,  -4517, 29194,
    8944,  -2465, 631,   -72,   -243,  1420,  -5034, 23487, 16312, -4118, 1115,  -161,
    -161,  1115,  -4118, 16312, 23487, -5034, 1420,  -243,  -72,   631,   -2465, 8944,
    29194, -4517, 1307,  -257,  -15,   175,   -735,  2554,  32357, -2042, 595,   -131,
};

// Symmetric 48-tap decimation filter.
inline constexpr int16_t RES_g_res2x_6x1_coef[48] = {
    -3,   -12,  -27,  -41,  -43,  -22,  29,   105,  185,  236,  217,  99,   -123, -411, -687, -839,
    -753, -341, 425,  1490, 2718, 3914, 4865, 5392, 5392, 4865, 3914, 2718, 1490, 425,  -341, -753,
    -839, -687, -411, -123, 99,   217,  236,  185,  105,  29,   -22,  -43,  -41,  -27,  -12,  -3,
};

// Geometry of one filter mode: interpolation by `factor` (phases of `taps`
// taps, `coef` phase after phase) or decimation by `factor` (one filter of
// `taps` taps). `stored_taps` is what the kernels read per window: the 30-tap
// 4x1 filter is stored with two zero pads so that its sum runs in groups of 4.
struct RatioGeomRow {
  bool up;
  int factor, taps, stored_taps;
  const int16_t* coef;
};
// By RatioMode (mode 0, the copy, has no filter).
inline constexpr RatioGeomRow kRatioGeomRows[7] = {
    {false, 1, 0, 0, nullptr},
    {true, 2, 32, 32, RES_g_res2x_1x2_coef},
    {false, 2, 32, 32, RES_g_res2x_2x1_coef},
    {true, 4, 8, 8, RES_g_res2x_1x4_coef},
    {false, 4, 30, 32, RES_g_res2x_4x1_coef},
    {true, 6, 8, 8, RES_g_res2x_1x6_coef},
    {false, 6, 48, 48, RES_g_res2x_6x1_coef},
};

template <int Mode>
struct RatioGeom {
  static_assert(Mode >= 1 && Mode <= 6, "the filter modes");
  static constexpr bool up = kRatioGeomRows[Mode].up;
  static constexpr int factor = kRatioGeomRows[Mode].factor;
  static constexpr int taps = kRatioGeomRows[Mode].taps;
  static constexpr int stored_taps = kRatioGeomRows[Mode].stored_taps;
  static constexpr const int16_t* coef = kRatioGeomRows[Mode].coef;
};

// Stereo forms of a coefficient array for interleaved frames: value 2j + c
// holds tap j for channel c and 0 for the other channel, so that a pairwise
// multiply-add over interleaved samples yields one channel's products.
template <int N>
struct SpreadCoefs {
  alignas(32) int16_t left[2 * N];
  alignas(32) int16_t right[2 * N];
};

template <int N>
constexpr SpreadCoefs<N> spread_coefs(const int16_t* h) {
  SpreadCoefs<N> s{};
  for (int j = 0; j < N; ++j) {
    s.left[2 * j] = h[j];
    s.left[2 * j + 1] = 0;
    s.right[2 * j] = 0;
    s.right[2 * j + 1] = h[j];
  }
  return s;
}

// Pair forms of a coefficient array for interleaved stereo frames: taps 2k
// and 2k+1 stand twice in a row (h0 h1 h0 h1 h2 h3 h2 h3 ...), matching two
// frames regrouped as L(t) L(t+1) R(t) R(t+1), so one pairwise multiply-add
// yields a left and a right partial sum.
template <int N>
struct PairCoefs {
  alignas(32) int16_t v[2 * N];
};

template <int N>
constexpr PairCoefs<N> pair_coefs(const int16_t* h) {
  PairCoefs<N> p{};
  for (int k = 0; k < N / 2; ++k) {
    p.v[4 * k] = h[2 * k];
    p.v[4 * k + 1] = h[2 * k + 1];
    p.v[4 * k + 2] = h[2 * k];
    p.v[4 * k + 3] = h[2 * k + 1];
  }
  return p;
}

// Spread and pair forms of every phase (interpolators) or of the filter (decimators).
template <int Mode>
struct RatioSpread {
  static constexpr int rows = RatioGeom<Mode>::up ? RatioGeom<Mode>::factor : 1;
  static constexpr int n = RatioGeom<Mode>::stored_taps;
  struct Rows {
    SpreadCoefs<n> row[rows];
    PairCoefs<n> pair[rows];
  };
  static constexpr Rows make() {
    Rows r{};
    for (int k = 0; k < rows; ++k) {
      r.row[k] = spread_coefs<n>(RatioGeom<Mode>::coef + k * n);
      r.pair[k] = pair_coefs<n>(RatioGeom<Mode>::coef + k * n);
    }
    return r;
  }
  static constexpr Rows value = make();
};

}  // namespace res

#endif
