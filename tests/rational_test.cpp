// SPDX-License-Identifier: MIT
// The divisor that reduces rate pairs, ratios and delays: std::gcd for
// non-negative values, the remainder walk's signed answer otherwise (GetInfo
// reduces a delay only by a divisor above 1, so that sign is visible).
#include <gtest/gtest.h>

#include <cstdint>

#include "core/res_rational.h"

namespace {

struct Case {
  int32_t a;
  int32_t b;
  int32_t divisor;
};

TEST(CommonDivisor, Table) {
  const Case cases[] = {
      {48000, 44100, 300}, {44100, 48000, 300}, {8000, 48000, 8000},  {7, 7, 7},
      {1, 1, 1},           {12, 0, 12},         {0, 12, 12},          {0, 0, 0},
      {-6, 4, -2},         {6, -4, 2},          {4, -6, -2},          {-6, -4, -2},
      {0, -5, -5},         {-5, 0, -5},         {-44100, 48000, 300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(res::common_divisor(c.a, c.b), c.divisor) << c.a << ", " << c.b;
    EXPECT_EQ(res::common_divisor<int64_t>(c.a, c.b), c.divisor) << c.a << ", " << c.b;
  }
}

TEST(CommonDivisor, WideValues) {
  EXPECT_EQ(res::common_divisor<int64_t>(3000000000, 2000000000), 1000000000);
  EXPECT_EQ(res::common_divisor<int64_t>(INT64_C(1) << 62, INT64_C(3) << 40), INT64_C(1) << 40);
  static_assert(res::common_divisor(48000, 32000) == 16000, "usable in constant expressions");
}

}  // namespace
