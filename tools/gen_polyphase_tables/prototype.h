// SPDX-License-Identifier: MIT
// The low-pass prototype family that every coefficient table of the polyphase
// engine samples: a windowed sinc,
//
//   h(d) = cutoff * sinc(cutoff * d) * I0(beta * sqrt(1 - (d / D)^2)) / I0(beta)
//
// with sinc(x) = sin(pi x) / (pi x), the cutoff as a fraction of the input
// Nyquist frequency, a Kaiser window whose beta = 0.1102 * (A - 8.7) follows
// from the stop-band attenuation A in dB, and the window half-length
// D = taps - 1 / (2 L). Row r, coefficient j of an L-row table is h at the
// distance d = j + (r + 1/2) / L input frames, in Q15 rounded down.
#ifndef GEN_POLYPHASE_PROTOTYPE_H
#define GEN_POLYPHASE_PROTOTYPE_H

#include <cstdint>

namespace gen {

struct Prototype {
  double cutoff;    // fraction of the input Nyquist frequency
  double atten_db;  // stop-band attenuation that sets the Kaiser window
  int taps;         // coefficients per row (one side of the filter)
};

// Modified Bessel function of the first kind, order 0 (power series).
double bessel_i0(double x);

// Q15 value (32768 = 1.0) of the prototype at row `row`, coefficient `tap` of
// a table with `rows` rows, before rounding.
double prototype_q15(const Prototype& p, int rows, int row, int tap);

// The stored coefficient: the Q15 value rounded down.
int16_t prototype_coef(const Prototype& p, int rows, int row, int tap);

}  // namespace gen

#endif
