// SPDX-License-Identifier: MIT
#include "prototype.h"

#include <cmath>

namespace gen {

namespace {
// Each coefficient is computed on its own: prototype_coef floors what prototype_q15 returns, which
// divides two bessel_i0 sums so that the window peaks at 1.
constexpr double kPi = 3.14159265358979323846;
}

double bessel_i0(double x) {
  // sum over k of ((x/2)^k / k!)^2; terms fall fast for the arguments used (< 12).
  const double half = x / 2.0;
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 500; ++k) {
    const double f = half / k;
    term *= f * f;
    sum += term;
    if (term < 1e-18 * sum) {
      break;
    }
  }
  return sum;
}

double prototype_q15(const Prototype& p, int rows, int row, int tap) {
  const double beta = 0.1102 * (p.atten_db - 8.7);
  const double half_len = p.taps - 1.0 / (2.0 * rows);
  const double d = tap + (row + 0.5) / rows;
  const double x = p.cutoff * d;
  const double sinc = std::sin(kPi * x) / (kPi * x);  // d > 0 always
  const double ratio = d / half_len;
  // The last tap of the last row lands on half_len (rows = 2, taps = 2: both 1.75), where rounding
  // could make the root's argument negative.
  const double arg = ratio >= 1.0 ? 0.0 : std::sqrt(1.0 - ratio * ratio);
  return 32768.0 * p.cutoff * sinc * bessel_i0(beta * arg) / bessel_i0(beta);
}

int16_t prototype_coef(const Prototype& p, int rows, int row, int tap) {
  // A bare cast would truncate towards zero; floor turns -0.5 into -1.
  return static_cast<int16_t>(std::floor(prototype_q15(p, rows, row, tap)));
}

}  // namespace gen
