// SPDX-License-Identifier: MIT
// Reduction of a rate pair to the up factor L and the down factor M.
#ifndef MULO_RES_POLYPHASE_FRACTION_H
#define MULO_RES_POLYPHASE_FRACTION_H

#include <cstdint>

namespace res {

// Most phases a phase-step table may have.
constexpr int32_t kMaxUpFactor = 1280;
// The advance field of a phase-step entry is one byte.
constexpr int32_t kMaxAdvanceValues = 255;

// Greatest common divisor of two rates: in_rate itself when the rates are
// equal (so zero or negative for equal non-positive rates), else Euclid's
// algorithm on positive rates. Unequal rates of which one is not positive
// give 0.
int32_t rate_divisor(int32_t in_rate, int32_t out_rate);

struct Fraction {
  int32_t divisor;  // g
  int32_t up;       // L = out_rate / g
  int32_t down;     // M = in_rate / g
};

// Result of the reduction.
enum class FractionResult {
  kOk,
  kBadDivisor,       // g <= 0
  kTooManyPhases,    // L > 1280
  kAdvanceTooLarge,  // ((L + M - 1) / L) * channels > 255
};

// Reduces (in_rate, out_rate) for a converter of `channels` channels and
// checks the limits of the phase-step tables. `f` is filled as far as it was
// computed.
FractionResult init_resample_fraction(int32_t in_rate, int32_t out_rate, int32_t channels,
                                      Fraction* f);

}  // namespace res

#endif
