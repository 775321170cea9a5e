// SPDX-License-Identifier: MIT
// Regression: RES_volume_process_frame formed the sample count as a wrapping
// 32-bit product, so two counts whose true product is negative (or beyond
// 2^31 - 1) could name up to 2^31 - 1 samples and run far past the buffer.
// Found by fuzz/fuzz_engines.cpp; the input is kept as
// fuzz/corpus/engines/regress_volume_wrapped_count.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mulo_res_linear.h"

namespace {

TEST(RegressionVolumeCount, ProductOutsideInt32CountsNoSamples) {
  struct Counts {
    int32_t a;
    int32_t b;
  };
  // The true product is not a count; the 32-bit one is (a wrapped) positive
  // count in the first four rows, and 2^31 or past it in the last two.
  const Counts cases[] = {
      {-100000, 30000},  // true -3e9, 32-bit 1294967296
      {-50000, 50000},   // true -2.5e9, 32-bit 1794967296
      {100000, 100000},  // true 1e10, 32-bit 1410065408
      {3, 1431655766},   // true 4294967298, 32-bit 2
      {INT32_MIN, -1},   // true 2^31
      {46341, 46341},    // true 2147488281
  };
  for (const Counts& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " x " << c.b);
    for (int32_t width : {16, 32}) {
      std::vector<int32_t> buf(12, 1001);  // guards: odd values would be made even
      RES_volume_process_frame(buf.data(), c.a, width, c.b, 16384);
      for (int32_t v : buf) {
        ASSERT_EQ(v, 1001);
      }
    }
  }
}

TEST(RegressionVolumeCount, ExactProductsStillCount) {
  // Both counts negative: the product is a positive count, as before.
  std::vector<int16_t> s16(12, 1000);
  RES_volume_process_frame(s16.data(), -2, 16, -3, 16384);
  for (size_t i = 0; i < s16.size(); ++i) {
    EXPECT_EQ(s16[i], i < 6 ? 500 : 1000) << i;
  }
}

}  // namespace
