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
  template <int kParts>
  void group(const HqQuad& q, int32_t taps, int32_t k, int16_t* out, int count) const {
    for (int j = 0; j < count; ++j) {
      int32_t a, b;
      dots<kParts>(q, j, taps, &a, &b);
      out[j] = hq_round(a, b, k);
    }
  }
  // The exact dot product of window j with taps [first, end) of row.
  static int32_t dot(const int16_t* x, const int16_t* row, int32_t first, int32_t end) {
    uint32_t a = 0;
    for (int32_t m = first; m < end; ++m) {
      a += static_cast<uint32_t>(static_cast<int32_t>(x[m]) * row[m]);
    }
    return static_cast<int32_t>(a);
  }
  // hi_j + (lo_j >> k) and the dot product with the difference row after
  // the parts, interpolated and rounded. The reference takes the high part
  // over every tap: the other forms' leaving out the zero blocks outside
  // [hi_first, hi_end) is checked against it.
  template <int kParts>
  void drift_group(const HqQuad& q, const uint32_t* w, const HqDriftShape& f, int16_t* out,
                   int count) const {
    for (int j = 0; j < count; ++j) {
      const int16_t* x = q.x[j];
      const int16_t* r = q.r[j];
      int32_t v = 0;
      if (kParts == 2) {
        v = dot(x, r, 0, f.taps) + (dot(x, r + f.taps, 0, f.taps) >> f.k);
      } else {
        v = dot(x, r, 0, f.taps);
      }
      const int32_t d = dot(x, r + kParts * f.taps, 0, f.taps);
      out[j] = hq_drift_round(v, d, w[j], f.shift);
    }
  }
};

}  // namespace

MULO_RES_REGISTER_HQ_FORM(kFormScalar, ScalarForm)

}  // namespace res
