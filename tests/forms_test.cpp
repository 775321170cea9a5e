// SPDX-License-Identifier: MIT
// Every kernel form against the scalar form, through the operations table of
// every engine: one row per (engine, pair, channels), every form this build
// and CPU offer, buffers at offsets 0, 1 and 3 values, and every class of
// block length (empty, one, around the vector widths, the largest). A new
// form or engine adds rows here; the edge cases of one engine stay in its
// own tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/res_cpu.h"
#include "mulo_res.h"
#include "support/public_stream.h"
#include "support/stream_runner.h"
#include "support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;

struct Row {
  int32_t engine_id;
  int32_t quality;
  int32_t in_rate;
  int32_t out_rate;
  int32_t channels;
};

const Row kRows[] = {
    {ZIR_ENGINE_COPY, ZIR_QUALITY_DEFAULT, 44100, 44100, 2},
    {ZIR_ENGINE_RATIO, ZIR_QUALITY_DEFAULT, 8000, 16000, 1},
    {ZIR_ENGINE_RATIO, ZIR_QUALITY_DEFAULT, 8000, 16000, 2},
    {ZIR_ENGINE_RATIO, ZIR_QUALITY_DEFAULT, 16000, 8000, 1},
    {ZIR_ENGINE_RATIO, ZIR_QUALITY_DEFAULT, 16000, 8000, 2},
    {ZIR_ENGINE_RATIO, ZIR_QUALITY_DEFAULT, 8000, 32000, 2},
    {ZIR_ENGINE_RATIO, ZIR_QUALITY_DEFAULT, 32000, 8000, 1},
    {ZIR_ENGINE_RATIO, ZIR_QUALITY_DEFAULT, 8000, 48000, 1},
    {ZIR_ENGINE_RATIO, ZIR_QUALITY_DEFAULT, 48000, 8000, 2},
    {ZIR_ENGINE_POLYPHASE, ZIR_QUALITY_DEFAULT, 32000, 44100, 1},
    {ZIR_ENGINE_POLYPHASE, ZIR_QUALITY_DEFAULT, 8000, 12000, 2},
    {ZIR_ENGINE_POLYPHASE, ZIR_QUALITY_DEFAULT, 44100, 48000, 2},
    {ZIR_ENGINE_LINEAR, ZIR_QUALITY_DEFAULT, 48000, 44100, 1},
    {ZIR_ENGINE_LINEAR, ZIR_QUALITY_DEFAULT, 32000, 22050, 2},
    {ZIR_ENGINE_HQ, ZIR_QUALITY_MEDIUM, 44100, 48000, 2},
    {ZIR_ENGINE_HQ, ZIR_QUALITY_HIGH, 48000, 16000, 1},
    {ZIR_ENGINE_HQ, ZIR_QUALITY_HIGH, 16000, 48000, 3},
};

// Block lengths of every class, in multiples of the converter's block
// multiple m: none, one, around the widths of the vector loops, the largest a
// call takes and one less, and a few at random.
std::vector<int32_t> block_classes(int32_t m, uint32_t seed) {
  const int32_t largest = RES_MAX_BLOCK_FRAMES / m;
  std::vector<int32_t> blocks;
  for (int32_t k : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 63, 65, largest, largest - 1}) {
    blocks.push_back(k * m);
  }
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int32_t> len(0, largest);
  for (int i = 0; i < 3; ++i) {
    blocks.push_back(len(gen) * m);
  }
  return blocks;
}

// The stream of a converter made in `form` for the row, fed `blocks` through
// the public calls with both buffers `offset` values in, and every result.
Samples run(const Row& row, int32_t form, const Samples& src, const std::vector<int32_t>& blocks,
            std::size_t offset) {
  res_test::KernelFormGuard guard(form);
  int32_t err = -1;
  ResamplerHandle h =
      ZIR_Resampler_CreateEx(row.in_rate, row.out_rate, row.channels, row.quality, &err);
  EXPECT_EQ(err, 0);
  if (h == nullptr) {
    return {};
  }
  EXPECT_EQ(res_test::info_of(h).engine_id, row.engine_id);
  Samples out;
  std::vector<int32_t> results;
  const res_test::RunStop stop = res_test::run_stream(
      src.data(), blocks, row.channels,
      [h](int32_t n) { return ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(n)); },
      [h](const int16_t* in, int32_t n, int16_t* o) {
        return ZIR_Resampler_Process(h, in, static_cast<uint32_t>(n), o);
      },
      out, &results, offset);
  EXPECT_EQ(stop, res_test::RunStop::kOk);
  ZIR_Resampler_Destroy(h);
  out.insert(out.end(), results.begin(), results.end());
  return out;
}

TEST(Forms, EveryEngineThroughItsOperationsEqualsTheScalarForm) {
  const std::vector<res::KernelForm> forms = res_test::simd_forms();
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.in_rate) + " -> " + std::to_string(row.out_rate) + ", " +
                 std::to_string(row.channels) + " ch, quality " + std::to_string(row.quality));
    ResamplerHandle probe =
        ZIR_Resampler_CreateEx(row.in_rate, row.out_rate, row.channels, row.quality, nullptr);
    ASSERT_NE(probe, nullptr);
    const int32_t m = res_test::info_of(probe).block_multiple;
    ZIR_Resampler_Destroy(probe);
    const std::vector<int32_t> blocks =
        block_classes(m, static_cast<uint32_t>(row.in_rate + row.channels));
    std::size_t frames = 0;
    for (int32_t n : blocks) {
      frames += static_cast<std::size_t>(n);
    }
    // Random samples, and full-scale values of random sign (the sums' extremes).
    for (int kind : {0, 2}) {
      const Samples src =
          res_test::form_test_input(kind, frames * static_cast<std::size_t>(row.channels),
                                    static_cast<uint32_t>(row.out_rate + kind), 7);
      const Samples ref = run(row, res::kFormScalar, src, blocks, 0);
      ASSERT_FALSE(ref.empty());
      for (res::KernelForm f : forms) {
        for (std::size_t offset : {0u, 1u, 3u}) {
          EXPECT_EQ(run(row, f, src, blocks, offset), ref)
              << res::form_name(f) << ", input " << kind << ", offset " << offset;
        }
      }
    }
  }
}

}  // namespace
