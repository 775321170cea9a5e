// SPDX-License-Identifier: MIT
// ZIR_Resampler_CreateEx through the public functions only.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "mulo_res.h"
#include "support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;

// The output samples; with_counts appends each block's count, so that two
// converters compare equal only when they also split the output alike.
Samples run(ResamplerHandle h, int ch, const Samples& in, const std::vector<int>& blocks,
            bool with_counts = true, bool exact_bound = false) {
  Samples out, buf;
  size_t pos = 0;
  for (int n : blocks) {
    // The bound is asked for again before each block because it depends on where the earlier
    // blocks left the stream, not only on n.
    const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(n));
    EXPECT_GE(bound, 0);
    // A negative bound is an error code; clamping it to 0 keeps the size_t conversion from turning
    // it into a huge size. The spare sample keeps buf non-empty, so data() points to real storage
    // when the bound is 0.
    buf.assign(static_cast<size_t>(bound < 0 ? 0 : bound) * ch + 1, 0);
    const int32_t got =
        ZIR_Resampler_Process(h, in.data() + pos, static_cast<uint32_t>(n), buf.data());
    EXPECT_GE(got, 0);
    // Stops here because a negative count would make the insert below run backwards from
    // buf.begin().
    if (got < 0) {
      break;
    }
    if (exact_bound) {
      EXPECT_EQ(got, bound);
    }
    out.insert(out.end(), buf.begin(), buf.begin() + got * ch);
    // The count goes into the sample stream as one more int16_t. The longest block compared this
    // way, 2048 frames at 8000 -> 48000, gives about 12288, which fits.
    if (with_counts) {
      out.push_back(static_cast<int16_t>(got));
    }
    pos += static_cast<size_t>(n) * ch;
  }
  return out;
}

// Feeds the same 6000 frames in the same five blocks to one converter from each create function.
// Since run() also records the counts, a different split of equal samples would fail too.
TEST(HqPublic, DefaultQualityIsExactlyCreate) {
  const int32_t pairs[][2] = {{48000, 44100}, {44100, 48000}, {16000, 8000},
                              {8000, 48000},  {32000, 44100}, {48000, 48000}};
  for (const auto& p : pairs) {
    for (int ch : {1, 2}) {
      // Starts at a value that is not 0, so the check below passes only if a successful create
      // writes err.
      int32_t err = 123;
      ResamplerHandle a = ZIR_Resampler_CreateEx(p[0], p[1], ch, ZIR_QUALITY_DEFAULT, &err);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(err, 0);
      ResamplerHandle b = ZIR_Resampler_Create(p[0], p[1], ch);
      const Samples x = res_test::random_samples(6000u * ch, static_cast<uint32_t>(p[0] + ch));
      const std::vector<int> blocks = {480, 960, 2048, 1200, 1312};
      EXPECT_EQ(run(a, ch, x, blocks), run(b, ch, x, blocks)) << p[0] << "->" << p[1];
      ZIR_Resampler_Destroy(a);
      ZIR_Resampler_Destroy(b);
    }
  }
}

TEST(HqPublic, RefusalsSayWhyPrintNothingAndAllocateNothing) {
  // The last two rows use values that pass at other qualities: this file creates 96000 Hz and
  // three-channel converters at ZIR_QUALITY_MEDIUM, while ZIR_QUALITY_DEFAULT must refuse them.
  struct Case {
    int32_t in, out, ch, q, code;
  } cases[] = {
      {44100, 48000, 1, 3, RES_ERR_INVALID_QUALITY},
      {44100, 48000, 1, -1, RES_ERR_INVALID_QUALITY},
      {0, 48000, 1, ZIR_QUALITY_HIGH, RES_ERR_UNSUPPORTED_RATE},
      {44100, -48000, 2, ZIR_QUALITY_MEDIUM, RES_ERR_UNSUPPORTED_RATE},
      {384000, 48000, 2, ZIR_QUALITY_HIGH, RES_ERR_UNSUPPORTED_RATE},
      {44100, 48001, 1, ZIR_QUALITY_HIGH, RES_ERR_UNSUPPORTED_RATIO},
      {44100, 48000, 0, ZIR_QUALITY_HIGH, RES_ERR_INVALID_CHANNELS},
      {44100, 48000, 9, ZIR_QUALITY_MEDIUM, RES_ERR_INVALID_CHANNELS},
      {96000, 48000, 1, ZIR_QUALITY_DEFAULT, RES_ERR_UNSUPPORTED_RATE},
      {48000, 44100, 3, ZIR_QUALITY_DEFAULT, RES_ERR_INVALID_CHANNELS},
  };
  std::set<int32_t> codes;
  for (const Case& c : cases) {
    res_test::StderrCapture cap;
    // uordblks is the number of heap bytes in use. It is read close around the first call, before
    // cap.text() and codes.insert() can allocate for the test itself, and is taken afresh for each
    // case.
    const size_t before = mallinfo2().uordblks;
    int32_t err = 0;
    EXPECT_EQ(ZIR_Resampler_CreateEx(c.in, c.out, c.ch, c.q, &err), nullptr);
    const size_t after = mallinfo2().uordblks;
    // The error pointer is optional: a refusal with nullptr must still return nullptr. The capture
    // spans both calls, so this one must stay silent as well.
    EXPECT_EQ(ZIR_Resampler_CreateEx(c.in, c.out, c.ch, c.q, nullptr), nullptr);
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(after, before);
    EXPECT_EQ(err, c.code) << c.in << "->" << c.out << " ch " << c.ch << " q " << c.q;
    codes.insert(err);
  }
  EXPECT_EQ(codes.size(), 4u);  // rate, ratio, channels, quality: one code each
}

TEST(HqPublic, ConvertsThroughTheCommonFunctions) {
  for (int32_t q : {ZIR_QUALITY_MEDIUM, ZIR_QUALITY_HIGH}) {
    for (int ch : {1, 2, 8}) {
      int32_t err = -1;
      ResamplerHandle h = ZIR_Resampler_CreateEx(44100, 16000, ch, q, &err);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(err, 0);
      const Samples x = res_test::random_samples(8000u * ch, 5);
      // Odd lengths on stereo are fine; counts equal the bound exactly.
      const std::vector<int> blocks = {1, 3, 2048, 0, 777, 1001, 2048, 2047, 75};
      // Both block lists add up to 8000 frames. Counts are left out of the result here, because
      // the two splits differ by design and only the joined samples must match.
      const Samples a = run(h, ch, x, blocks, false, true);
      ResamplerHandle g = ZIR_Resampler_CreateEx(44100, 16000, ch, q, nullptr);
      const Samples b = run(g, ch, x, {2048, 2048, 2048, 1856}, false, true);
      EXPECT_EQ(a, b);
      // Keeps two empty streams from passing as equal: 8000 frames at 160/441 come to about 2902 a
      // channel.
      EXPECT_GT(a.size(), 2800u * ch);
      ZIR_Resampler_Destroy(g);
      // Refusals of the process call as for every converter.
      Samples out(4096 * 8);
      EXPECT_EQ(ZIR_Resampler_Process(h, nullptr, 10, out.data()), RES_ERR_NULL_POINTER);
      EXPECT_EQ(ZIR_Resampler_Process(h, x.data(), 10, nullptr), RES_ERR_NULL_POINTER);
      // 2048 frames is the largest block, so 2049 is the first refused length, both for processing
      // and for the bound query.
      EXPECT_EQ(ZIR_Resampler_Process(h, x.data(), 2049, out.data()), RES_ERR_INVALID_SAMPLES);
      EXPECT_EQ(ZIR_Resampler_GetMaxOutputNum(h, 2049), RES_ERR_INVALID_SAMPLES);
      ZIR_Resampler_Destroy(h);
    }
  }
  // A null handle is refused even when there are no frames to convert.
  EXPECT_EQ(ZIR_Resampler_Process(nullptr, nullptr, 0, nullptr), RES_ERR_NULL_POINTER);
}

}  // namespace

namespace {

TEST(HqPublic, InfoResetAndMinimalInput) {
  // up/down is the reduced ratio: 48000/44100 divided by 300 is 160/147. The delay is a reduced
  // fraction too: 63/1 is 21 * 3 and 160/7 is 21 * 160/147, so the two HIGH rows share the factor
  // 21. Equal rates have no delay.
  struct Case {
    int32_t in, out, ch, q;
    int32_t up, down, delay_num, delay_den;
  } cases[] = {
      {16000, 48000, 1, ZIR_QUALITY_HIGH, 3, 1, 63, 1},
      {48000, 16000, 2, ZIR_QUALITY_MEDIUM, 1, 3, 23, 3},
      {44100, 48000, 8, ZIR_QUALITY_HIGH, 160, 147, 160, 7},
      {96000, 96000, 3, ZIR_QUALITY_MEDIUM, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    ResamplerHandle h = ZIR_Resampler_CreateEx(c.in, c.out, c.ch, c.q, nullptr);
    ASSERT_NE(h, nullptr);
    ZirResamplerInfo info{};
    // The size must be set before the call. The other fields start at zero, so one left unfilled
    // cannot match by leftover stack contents.
    info.struct_size = sizeof info;
    ASSERT_EQ(ZIR_Resampler_GetInfo(h, &info), 0);
    EXPECT_EQ(info.engine_id, ZIR_ENGINE_HQ);
    EXPECT_STREQ(info.engine, "high-quality");
    EXPECT_EQ(info.in_rate, c.in);
    EXPECT_EQ(info.out_rate, c.out);
    EXPECT_EQ(info.channels, c.ch);
    EXPECT_EQ(info.up, c.up);
    EXPECT_EQ(info.down, c.down);
    EXPECT_EQ(info.delay_num, c.delay_num) << c.in << "->" << c.out;
    EXPECT_EQ(info.delay_den, c.delay_den);
    EXPECT_EQ(info.block_multiple, 1);
    EXPECT_EQ(info.max_block, 2048);
    EXPECT_GT(info.allocated_bytes, 0u);
    EXPECT_NE(std::string(info.route).find("high-quality"), std::string::npos);
    EXPECT_NE(std::string(info.filter).find(c.q == ZIR_QUALITY_HIGH ? "high" : "medium"),
              std::string::npos);
    // GetMinInputNum: feeding exactly that many frames gives at least n
    // outputs, one frame fewer gives fewer; Reset returns to a fresh stream.
    const Samples x = res_test::random_samples(20000u * c.ch, 1);
    // Leaves h 1007 frames into the stream, so the queries below start from a used position rather
    // than a fresh one. They consume nothing, so every `want` is asked from that same position.
    const Samples first = run(h, c.ch, x, {1000, 7});
    for (uint32_t want : {1u, 5u, 1500u}) {
      const int32_t need = ZIR_Resampler_GetMinInputNum(h, want);
      ASSERT_GT(need, 0);
      // At 48000 -> 16000, 1500 outputs take about 4500 frames, more than one process call
      // accepts.
      if (need > 2048) {  // more than one block: checked by the engine test
        continue;
      }
      // Count on a copy of the stream made by replaying it on a fresh converter.
      auto outputs_after = [&](int32_t frames) {
        ResamplerHandle g = ZIR_Resampler_CreateEx(c.in, c.out, c.ch, c.q, nullptr);
        run(g, c.ch, x, {1000, 7});
        Samples out(static_cast<size_t>(ZIR_Resampler_GetMaxOutputNum(g, 2048)) * c.ch + 1);
        const int32_t got = ZIR_Resampler_Process(g, x.data() + 1007 * c.ch,
                                                  static_cast<uint32_t>(frames), out.data());
        ZIR_Resampler_Destroy(g);
        return got;
      };
      EXPECT_GE(outputs_after(need), static_cast<int32_t>(want));
      // With need - 1 the minimum is shown to be tight. At 3/1, five outputs need two frames (six
      // outputs), since one frame gives only three.
      EXPECT_LT(outputs_after(need - 1), static_cast<int32_t>(want));
    }
    EXPECT_EQ(ZIR_Resampler_GetMinInputNum(h, 0), 0);
    EXPECT_EQ(ZIR_Resampler_Reset(h), 0);
    // The recorded counts are compared as well, so Reset must restore the position along with the
    // sample history.
    EXPECT_EQ(run(h, c.ch, x, {1000, 7}), first);
    ZIR_Resampler_Destroy(h);
  }
}

TEST(HqPublic, EveryRefusalHasItsOwnText) {
  std::set<std::string> texts;
  for (int32_t code : {RES_ERR_UNSUPPORTED_RATE, RES_ERR_UNSUPPORTED_RATIO, RES_ERR_INVALID_QUALITY,
                       RES_ERR_OUT_OF_MEMORY, RES_ERR_INVALID_CHANNELS}) {
    // Copied into a std::string so that the set compares the characters, not the pointers.
    const std::string t = ZIR_Resampler_StrError(code);
    EXPECT_NE(t, "unknown error");
    texts.insert(t);
  }
  EXPECT_EQ(texts.size(), 5u);
}

}  // namespace

namespace {

// One stream of ragged blocks, each converted with out == in (the buffer
// holds the block and has room for its output) or with separate buffers.
// The adjustment moves before every block.
Samples stream_with_buffers(ResamplerHandle h, int ch, const Samples& x,
                            const std::vector<int>& blocks, const std::vector<int32_t>& ppb,
                            bool in_place) {
  Samples y, buf;
  size_t pos = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const int n = blocks[i];
    // An empty list never calls the adjust function. Otherwise the values repeat in turn: with
    // four of them, block 4 takes the first again. The call precedes the bound query because the
    // ratio changes the count.
    if (!ppb.empty()) {
      EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(h, ppb[i % ppb.size()]), 0);
    }
    const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(n));
    EXPECT_GE(bound, 0);
    // Sized for the larger of input and output: 2048 frames at 96000 -> 8000 shrink to about 171,
    // while at 8000 -> 192000 they grow to 49152.
    buf.assign(static_cast<size_t>(bound > n ? bound : n) * ch, 0);
    const int16_t* in = x.data() + pos;
    if (in_place) {
      std::copy(in, in + static_cast<size_t>(n) * ch, buf.begin());
      in = buf.data();
    }
    // Output goes to buf in both modes; only the input pointer differs. In place with a rising
    // rate, the output reaches over input frames the converter has yet to use, so it must not lose
    // them.
    const int32_t got = ZIR_Resampler_Process(h, in, static_cast<uint32_t>(n), buf.data());
    // The bound is exact for these converters even while the ratio is adjusted.
    EXPECT_EQ(got, bound);
    if (got < 0) {
      break;
    }
    y.insert(y.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got) * ch);
    pos += static_cast<size_t>(n) * ch;
  }
  return y;
}

// In place every opt-in converter gives the stream of separate buffers:
// mono and multichannel, rising, falling and equal rates, at the nominal and
// at a moving adjusted ratio.
TEST(HqPublic, InPlaceGivesTheSameStream) {
  const struct {
    int32_t in, out, ch;
  } shapes[] = {
      {16000, 48000, 1}, {44100, 48000, 2}, {48000, 44100, 2}, {48000, 16000, 1},
      {8000, 192000, 3}, {96000, 8000, 8},  {44100, 44100, 2}, {22050, 32000, 6},
  };
  // These add up to 7994 frames, within the 10000 generated for each shape, and include an empty
  // block and single frames.
  const std::vector<int> blocks = {1, 2048, 3, 777, 0, 1001, 2047, 64, 2048, 5};
  const std::vector<std::vector<int32_t>> adjustments = {{}, {250000, -3000000, 10000000, -7}};
  for (int32_t q : {ZIR_QUALITY_MEDIUM, ZIR_QUALITY_HIGH}) {
    for (const auto& s : shapes) {
      for (const auto& ppb : adjustments) {
        SCOPED_TRACE(std::to_string(s.in) + " -> " + std::to_string(s.out) + ", " +
                     std::to_string(s.ch) + " ch, quality " + std::to_string(q) +
                     (ppb.empty() ? ", nominal" : ", adjusted"));
        const Samples x = res_test::random_samples(10000u * s.ch, 11);
        ResamplerHandle a = ZIR_Resampler_CreateEx(s.in, s.out, s.ch, q, nullptr);
        ResamplerHandle b = ZIR_Resampler_CreateEx(s.in, s.out, s.ch, q, nullptr);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        const Samples apart = stream_with_buffers(a, s.ch, x, blocks, ppb, false);
        // Rules out a trivial match of near-empty streams; the shortest here, 48000 -> 16000 mono,
        // still gives about 2660 samples.
        EXPECT_GT(apart.size(), 1000u);
        EXPECT_EQ(stream_with_buffers(b, s.ch, x, blocks, ppb, true), apart);
        ZIR_Resampler_Destroy(a);
        ZIR_Resampler_Destroy(b);
      }
    }
  }
}

}  // namespace
