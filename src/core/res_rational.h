// SPDX-License-Identifier: MIT
// The common divisor that reduces a rate pair, a ratio or a delay fraction
// to lowest terms.
//
// For two non-negative values it is std::gcd (0 for 0 and 0, the other value
// when one is 0). A negative value keeps the remainder walk's own answer:
// a truncated remainder has the dividend's sign, so the last non-zero
// remainder may come out negative, and a caller that reduces only by a
// divisor above 1 then leaves such a fraction as it is.
#ifndef MULO_RES_CORE_RATIONAL_H
#define MULO_RES_CORE_RATIONAL_H

#include <numeric>
#include <type_traits>

namespace res {

template <typename T>
constexpr T common_divisor(T a, T b) {
  static_assert(std::is_integral<T>::value && std::is_signed<T>::value, "signed integers only");
  if (a >= 0 && b >= 0) {
    return std::gcd(a, b);
  }
  while (b != 0) {
    const T r = a % b;
    a = b;
    b = r;
  }
  return a;
}

}  // namespace res

#endif  // MULO_RES_CORE_RATIONAL_H
