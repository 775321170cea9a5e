// SPDX-License-Identifier: MIT
// Every pair and channel count the public interface accepts, driven with
// random block sizes: no call writes outside the frames that
// ZIR_Resampler_GetMaxOutputNum reported, and the table-driven polyphase
// converters among them give the stream model's values.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mulo_res.h"
#include "polyphase/poly_record.h"
#include "polyphase_reference.h"
#include "support/test_support.h"

namespace {

// For each rate pair and channel count, one handle converts a 12000-frame random stream in
// consecutive blocks, so phase and history carry over from call to call. Each block gets a fresh
// buffer sized from the bound asked for just before, and its results join one list. That list is
// compared with the model only after the last block, so block borders must leave no trace in it.
constexpr int32_t kInRates[] = {8000,  11025, 12000, 16000, 22050,
                                24000, 32000, 44100, 48000, 64000};
constexpr int32_t kOutRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr int16_t kGuard = 0x5A5A;
constexpr int32_t kGuardValues = 64;

TEST(PolyphasePublicSweep, NoBlockWritesPastTheReportedBound) {
  // Each combination draws from its own fixed seed, so a failure repeats; inserting a rate shifts
  // the streams of the combinations after it.
  uint32_t seed = 500;
  int table_driven = 0;
  for (int32_t in_rate : kInRates) {
    for (int32_t out_rate : kOutRates) {
      for (int channels : {1, 2}) {
        SCOPED_TRACE(testing::Message() << in_rate << " -> " << out_rate << " x" << channels);
        std::mt19937 gen(seed++);
        res_test::StderrCapture quiet;  // the library-absent messages of polyphase creates
        ResamplerHandle h = ZIR_Resampler_Create(in_rate, out_rate, channels);
        ASSERT_NE(h, nullptr);
        const auto* poly = static_cast<const NewResamplerState*>(h);
        const bool model = poly->engine_kind == 0 && poly->use_linear == 0;
        // Keep this even: stereo block sizes are rounded down to even, so random_blocks could
        // never use up an odd total.
        const int64_t frames = 12000;
        const auto raw = poly_test::random_raw(frames * channels, 16, gen);
        const auto blocks = poly_test::random_blocks(frames, channels, gen);
        std::vector<int64_t> all;
        int64_t pos = 0;
        for (int32_t n : blocks) {
          const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(n));
          ASSERT_GE(bound, 0) << n;
          const auto in = poly_test::block_layout<int16_t>(raw, pos, n, channels, true);
          // With a bound of 10 stereo frames this holds 148 values: guards at 0 to 63 and 84 to
          // 147, output between. A zero bound leaves guards only.
          std::vector<int16_t> buf(static_cast<size_t>(bound * channels + 2 * kGuardValues),
                                   kGuard);
          int16_t* out = buf.data() + kGuardValues;
          const int32_t got = ZIR_Resampler_Process(h, in.data(), static_cast<uint32_t>(n), out);
          ASSERT_GE(got, 0) << n;
          ASSERT_LE(got, bound) << n;
          for (int32_t i = 0; i < kGuardValues; ++i) {
            ASSERT_EQ(buf[static_cast<size_t>(i)], kGuard) << "before the output, block " << n;
            ASSERT_EQ(buf[buf.size() - 1 - static_cast<size_t>(i)], kGuard)
                << "after the bound, block " << n;
          }
          for (int32_t i = 0; i < got * channels; ++i) {
            all.push_back(out[i]);
          }
          pos += n;
        }
        if (model) {
          ++table_driven;
          // Taps and table come from the state, so this checks the arithmetic, not the row choice.
          // Both zeros mean a stream starting with silent history.
          const auto want = poly_test::model_outputs(
              poly_test::filter_stream(raw, channels, 16, 0),
              poly_test::config_for(in_rate, out_rate, poly->taps, poly->filttab),
              poly_test::Format::k16, 0, 0);
          EXPECT_EQ(all, want);
        }
        ZIR_Resampler_Destroy(h);
      }
    }
  }
  // The good rows reachable from the public rates, both channel counts.
  EXPECT_GT(table_driven, 0);
}

}  // namespace
