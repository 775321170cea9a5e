// SPDX-License-Identifier: MIT
// Scalar reference form of the high-quality engine's dot products.
#include "hq/hq_drift_walk.h"
#include "hq/hq_form_blocks.h"
#include "hq/hq_walk.h"

namespace res {
namespace {

// Wrapping unsigned sums: the bounds of hq_table.h keep the true sums inside
// the signed 32-bit range, so the words are the exact sums.
struct ScalarForm {
  // Full dot products of every window: no load to share.
  static constexpr bool kShareWindows = false;
  // The exact dot products of window j with the row's parts.
  template <int kParts>
  static void dots(const HqQuad& q, int j, int32_t taps, int32_t* hi, int32_t* lo) {
    const int16_t* x = q.x[j];
    const int16_t* row = q.r[j];
    uint32_t a = 0, b = 0;
    for (int32_t m = 0; m < taps; ++m) {
      a += static_cast<uint32_t>(static_cast<int32_t>(x[m]) * row[m]);
      if (kParts == 2) {
        b += static_cast<uint32_t>(static_cast<int32_t>(x[m]) * row[taps + m]);
      }
    }
    *hi = static_cast<int32_t>(a);
    *lo = static_cast<int32_t>(b);
  }
  // Full sums over every tap of both parts: the reference the vector forms,
  // which leave out the high part's zero taps, are checked against.
  template <int kParts, bool kSpan, int kRows, int kWins>
  void group(const HqQuad& q, const HqDims& d, int16_t* out, int count) const {
    for (int j = 0; j < count; ++j) {
      int32_t a, b;
      dots<kParts>(q, j, d.taps, &a, &b);
      out[j] = hq_round(a, b, d.k);
    }
  }
  // No fixed shapes (hq_by_drift_shape): the full sums need none.
  template <typename S>
  static constexpr bool takes_shape() {
    return false;
  }
  // hi_j + (lo_j >> k) and the dot product with the difference row after
  // the parts, interpolated and rounded. Full sums over every tap, as in group.
  template <int kParts, typename Shape>
  void drift_group(const HqQuad& q, const uint32_t* w, const HqDriftDims& dd, int16_t* out,
                   int count) const {
    for (int j = 0; j < count; ++j) {
      int32_t a, b, c, unused;
      dots<kParts>(q, j, dd.taps, &a, &b);
      HqQuad d;
      d.x[j] = q.x[j];
      d.r[j] = q.r[j] + kParts * dd.taps;
      dots<1>(d, j, dd.taps, &c, &unused);
      out[j] = hq_drift_round(a + (b >> dd.k), c, w[j], dd.shift);
    }
  }
};

}  // namespace

MULO_RES_REGISTER_HQ_FORM(kFormScalar, ScalarForm)

}  // namespace res
