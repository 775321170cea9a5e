// SPDX-License-Identifier: MIT
// Regression: the linear converter's exports followed a NULL handle (and
// process a NULL buffer) into a crash. Found by fuzz/fuzz_engines.cpp; the
// input is kept as fuzz/corpus/engines/regress_linear_null_handle.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "mulo_res_linear.h"

namespace {

struct LinearDeleter {
  void operator()(LinearSrcState* s) const { RES_linear_src_destroy(s); }
};
using LinearPtr = std::unique_ptr<LinearSrcState, LinearDeleter>;

LinearPtr make(int32_t in_rate, int32_t out_rate) {
  LinearSrcState* s = nullptr;
  RES_linear_src_create(&s, in_rate, out_rate, 16, 1);
  return LinearPtr(s);
}

TEST(RegressionLinearNull, NullHandleIsRefusedByEveryOperation) {
  std::array<int16_t, 8> in{1, 2, 3, 4, 5, 6, 7, 8};
  std::array<int16_t, 16> out{};
  // Not made for any values; converts nothing; nothing to reconfigure.
  EXPECT_EQ(RES_linear_src_check_update(nullptr, 8000, 16000, 16, 1), 1);
  EXPECT_EQ(RES_linear_src_check_do_src(nullptr), 0);
  RES_linear_src_update_change(nullptr, 8000, 16000, 16, 1);
  EXPECT_EQ(RES_linear_src_process_frame(nullptr, in.data(), out.data(), 4), 0);
  for (int16_t v : out) {
    EXPECT_EQ(v, 0);
  }
}

TEST(RegressionLinearNull, NullBufferWritesNothingAndKeepsTheStream) {
  // A NULL input or output with a nonempty block acts like an empty block:
  // the stream goes on as if the call had not been made.
  for (const auto& rates :
       {std::array<int32_t, 2>{48000, 44100}, std::array<int32_t, 2>{8000, 8000}}) {
    LinearPtr a = make(rates[0], rates[1]);
    LinearPtr b = make(rates[0], rates[1]);
    ASSERT_TRUE(a && b);
    std::array<int16_t, 160> in{};
    for (size_t i = 0; i < in.size(); ++i) {
      in[i] = static_cast<int16_t>(100 * static_cast<int>(i) - 7000);
    }
    std::array<int16_t, 200> out{};
    out.fill(0x5A5A);
    EXPECT_EQ(RES_linear_src_process_frame(a.get(), nullptr, out.data(), 160), 0);
    EXPECT_EQ(RES_linear_src_process_frame(a.get(), in.data(), nullptr, 160), 0);
    for (int16_t v : out) {
      ASSERT_EQ(v, 0x5A5A);
    }
    std::array<int16_t, 200> oa{}, ob{};
    const int32_t na = RES_linear_src_process_frame(a.get(), in.data(), oa.data(), 160);
    const int32_t nb = RES_linear_src_process_frame(b.get(), in.data(), ob.data(), 160);
    EXPECT_GT(na, 0);
    EXPECT_EQ(na, nb);
    EXPECT_EQ(oa, ob);
  }
}

}  // namespace
