// SPDX-License-Identifier: MIT
// Streams through the public calls: a converter fed in blocks the converter
// accepts, its output collected.
#ifndef MULO_RES_TEST_PUBLIC_STREAM_H
#define MULO_RES_TEST_PUBLIC_STREAM_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "mulo_res.h"
#include "support/stream_runner.h"

namespace res_test {

inline ZirResamplerInfo info_of(ResamplerHandle h) {
  ZirResamplerInfo info{};
  info.struct_size = sizeof info;
  EXPECT_EQ(ZIR_Resampler_GetInfo(h, &info), 0);
  return info;
}

// One block of n frames of `src` through the public calls (res_test::run_stream
// with the converter's own bound), its output appended to `out`. False (and
// nothing appended) when the bound or the process call refuses, or the call
// writes more than its bound or past it.
inline bool stream_block(ResamplerHandle h, const int16_t* src, uint32_t n, int32_t channels,
                         std::vector<int16_t>& out) {
  std::vector<int16_t> got;
  const RunStop stop = run_stream(
      src, {static_cast<int32_t>(n)}, channels,
      [h](int32_t frames) { return ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(frames)); },
      [h](const int16_t* in, int32_t frames, int16_t* o) {
        return ZIR_Resampler_Process(h, in, static_cast<uint32_t>(frames), o);
      },
      got);
  if (stop != RunStop::kOk) {
    return false;
  }
  out.insert(out.end(), got.begin(), got.end());
  return true;
}

// Blocks of the given lengths, one after another from the start of `src`.
inline bool stream_blocks(ResamplerHandle h, const std::vector<int16_t>& src,
                          const std::vector<uint32_t>& blocks, int32_t channels,
                          std::vector<int16_t>& out) {
  std::size_t pos = 0;
  for (uint32_t n : blocks) {
    if ((pos + n) * static_cast<std::size_t>(channels) > src.size() ||
        !stream_block(h, src.data() + pos * channels, n, channels, out)) {
      return false;
    }
    pos += n;
  }
  return true;
}

// Feeds `frames` frames of `src` (from frame `pos` on) in blocks of at most
// 2048 frames that are multiples of the block multiple, collecting the output.
inline void feed(ResamplerHandle h, const std::vector<int16_t>& src, std::size_t& pos,
                 int32_t frames, int32_t channels, int32_t multiple, std::vector<int16_t>& out) {
  const int32_t largest = RES_MAX_BLOCK_FRAMES / multiple * multiple;
  while (frames > 0) {
    const int32_t n = std::min(frames, largest);
    ASSERT_LE((pos + static_cast<std::size_t>(n)) * channels, src.size());
    ASSERT_TRUE(stream_block(h, src.data() + pos * channels, static_cast<uint32_t>(n), channels, out))
        << n << " frames";
    pos += static_cast<std::size_t>(n);
    frames -= n;
  }
}

// Ragged block lengths (multiples of `multiple`, zero included) summing to about `total`.
inline std::vector<int32_t> ragged_blocks(int32_t total, int32_t multiple, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> len(0, 700);
  std::vector<int32_t> blocks;
  for (int32_t sum = 0; sum < total;) {
    const int32_t n = len(rng) / multiple * multiple;
    blocks.push_back(n);
    sum += n;
  }
  return blocks;
}

inline std::vector<int16_t> run_blocks(ResamplerHandle h, const std::vector<int16_t>& src,
                                       const std::vector<int32_t>& blocks, int32_t channels,
                                       int32_t multiple) {
  std::vector<int16_t> out;
  std::size_t pos = 0;
  for (int32_t n : blocks) {
    feed(h, src, pos, n, channels, multiple, out);
  }
  return out;
}

}  // namespace res_test

#endif
