// SPDX-License-Identifier: MIT
#include "polyphase/poly_fraction.h"

#include "core/res_rational.h"

namespace res {

int32_t rate_divisor(int32_t in_rate, int32_t out_rate) {
  if (in_rate == out_rate) {
    return in_rate;
  }
  if (in_rate <= 0 || out_rate <= 0) {
    return 0;
  }
  return res::common_divisor(in_rate, out_rate);
}

FractionResult init_resample_fraction(int32_t in_rate, int32_t out_rate, int32_t channels,
                                      Fraction* f) {
  f->divisor = rate_divisor(in_rate, out_rate);
  f->up = 0;
  f->down = 0;
  if (f->divisor <= 0) {
    return FractionResult::kBadDivisor;
  }
  f->up = out_rate / f->divisor;
  if (f->up > kMaxUpFactor) {
    return FractionResult::kTooManyPhases;
  }
  f->down = in_rate / f->divisor;
  // Largest number of input frames one output can consume, in values. Both
  // factors are positive and at most 2^31 - 1 here, so the sum is formed in
  // 64 bits.
  const int64_t frames = (static_cast<int64_t>(f->up) + f->down - 1) / f->up;
  if (frames * channels > kMaxAdvanceValues) {
    return FractionResult::kAdvanceTooLarge;
  }
  return FractionResult::kOk;
}

}  // namespace res
