// SPDX-License-Identifier: MIT
// In-place gain routine: exact results for both sample widths, the gain's
// low-16-bit reading, the wrap of the one overflowing product, and which
// samples are touched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "mulo_res_linear.h"

namespace {

// 2 * floor(x * g / 65536) with g the low 16 bits of gain, stored modulo 2^bits.
int64_t reference_gain(int64_t x, int32_t gain) {
  const int64_t g = static_cast<int16_t>(static_cast<uint16_t>(gain & 0xFFFF));
  const int64_t p = x * g;
  int64_t q = p / 65536;
  if (p % 65536 != 0 && p < 0) {
    q -= 1;  // division toward minus infinity
  }
  return 2 * q;
}

int16_t wrap16(int64_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu));
}
int32_t wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu));
}

struct GainCase {
  int32_t bit_width;
  int32_t gain;
  int64_t in;
  int64_t out;
};

TEST(Volume, ExamplesBothWidths) {
  constexpr int64_t kMin32 = INT32_MIN;
  constexpr int64_t kMax32 = INT32_MAX;
  const GainCase cases[] = {
      // 16-bit samples.
      {16, 16384, 1000, 500},
      {16, 16384, -1001, -502},
      {16, 32767, 1000, 998},
      {16, 32767, 32767, 32766},
      {16, 32767, 1, 0},
      {16, 32767, -1, -2},
      {16, 32767, 3, 2},
      {16, -32768, 1000, -1000},
      {16, 32768, 1000, -1000},      // upper bits ignored: 32768 is -1.0
      {16, -32768, -32768, -32768},  // the one overflowing product wraps
      {16, 32768, -32768, -32768},
      {16, 32767, -32768, -32768},
      {16, 65536, 12345, 0},  // low 16 bits zero
      {16, 65536, -32768, 0},
      {16, 81920, 1000, 500},  // acts as 16384
      {16, 81920, -1001, -502},
      {16, -16384, 1000, -500},
      {16, 0, -32768, 0},
      // 32-bit words (any bit width other than 16).
      {32, 16384, 1000, 500},
      {32, 16384, -1001, -502},
      {32, 16384, -1, -2},
      {32, 16384, 1000 * 65536, 500 * 65536},
      {32, 16384, kMax32, 1073741822},
      {32, 16384, kMin32, -1073741824},
      {32, 32767, kMax32, 2147418110},  // slightly smaller, even
      {32, 32767, kMin32, -2147418112},
      {32, -32768, kMax32, kMin32},
      {32, -32768, kMin32, kMin32},  // 2^31 wraps to -2^31
      {32, 32768, kMin32, kMin32},
      {32, -16384, 123456789, -61728396},
      {32, 65536, kMax32, 0},
      {24, 81920, 1000, 500},
      {0, 32767, 3, 2},
  };
  for (const GainCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "width " << c.bit_width << " gain " << c.gain << " x " << c.in);
    if (c.bit_width == 16) {
      int16_t x = static_cast<int16_t>(c.in);
      RES_volume_process_frame(&x, 1, 16, 1, c.gain);
      EXPECT_EQ(x, c.out);
    } else {
      int32_t x = static_cast<int32_t>(c.in);
      RES_volume_process_frame(&x, 1, c.bit_width, 1, c.gain);
      EXPECT_EQ(x, c.out);
    }
    // The table agrees with the reference rule.
    const int64_t ref = reference_gain(c.in, c.gain);
    EXPECT_EQ(c.bit_width == 16 ? wrap16(ref) : wrap32(ref), c.out);
  }
}

// Long random buffers with lengths that leave vector tails, compared sample by
// sample with the rule computed in 64 bits.
TEST(Volume, MatchesRuleOnRandomBuffers) {
  std::mt19937 gen(20240611u);
  std::uniform_int_distribution<int32_t> any32(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> any16(INT16_MIN, INT16_MAX);
  const int32_t gains[] = {16384,
                           32767,
                           -32768,
                           32768,
                           1,
                           -1,
                           0,
                           12345,
                           -23456,
                           0x12345678,
                           static_cast<int32_t>(0xFFFF8000u)};
  const int32_t lengths[] = {1, 3, 7, 8, 9, 15, 16, 17, 31, 64, 1000, 1023};
  for (int32_t gain : gains) {
    for (int32_t n : lengths) {
      SCOPED_TRACE(testing::Message() << "gain " << gain << " n " << n);
      std::vector<int16_t> s16(static_cast<std::size_t>(n));
      std::vector<int32_t> s32(static_cast<std::size_t>(n));
      for (auto& x : s16) x = static_cast<int16_t>(any16(gen));
      for (auto& x : s32) x = any32(gen);
      // Put the extreme values in too.
      s16[0] = INT16_MIN;
      s32[0] = INT32_MIN;
      s16.back() = INT16_MAX;
      s32.back() = INT32_MAX;
      const std::vector<int16_t> in16 = s16;
      const std::vector<int32_t> in32 = s32;
      RES_volume_process_frame(s16.data(), n, 16, 1, gain);
      RES_volume_process_frame(s32.data(), 1, 20, n, gain);
      for (std::size_t i = 0; i < s16.size(); ++i) {
        ASSERT_EQ(s16[i], wrap16(reference_gain(in16[i], gain))) << "16-bit at " << i;
        ASSERT_EQ(s32[i], wrap32(reference_gain(in32[i], gain))) << "32-bit at " << i;
        ASSERT_EQ(s16[i] & 1, 0);
        ASSERT_EQ(s32[i] & 1, 0);
      }
    }
  }
}

// Only count_a * count_b samples change; a product below 1 changes nothing.
TEST(Volume, TouchesExactlyTheCountedSamples) {
  struct Counts {
    int32_t a;
    int32_t b;
    int32_t expected_n;
  };
  const Counts cases[] = {
      {2, 3, 6},         {3, 2, 6},  {1, 10, 10},       {0, 5, 0}, {5, 0, 0},
      {-1, 3, 0},        {3, -1, 0}, {65536, 65536, 0},  // the 32-bit product wraps to 0
      {INT32_MIN, 1, 0},
  };
  for (const Counts& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " x " << c.b);
    std::vector<int16_t> s16(12, 1000);
    std::vector<int32_t> s32(12, 1000);
    RES_volume_process_frame(s16.data(), c.a, 16, c.b, 16384);
    RES_volume_process_frame(s32.data(), c.a, 32, c.b, 16384);
    for (int32_t i = 0; i < 12; ++i) {
      const int32_t want = i < c.expected_n ? 500 : 1000;
      EXPECT_EQ(s16[static_cast<std::size_t>(i)], want) << i;
      EXPECT_EQ(s32[static_cast<std::size_t>(i)], want) << i;
    }
  }
}

// An empty buffer with a positive count is left alone instead of crashing.
TEST(Volume, EmptyBufferIsIgnored) {
  EXPECT_EXIT(
      {
        RES_volume_process_frame(nullptr, 4, 16, 2, 16384);
        RES_volume_process_frame(nullptr, 4, 32, 2, 16384);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
