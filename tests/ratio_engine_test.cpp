// SPDX-License-Identifier: MIT
// Integer-ratio engine: state, dispatch, kernels and their history handling,
// checked against a stream-level model of every conversion.
#include "ratio/ratio_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/res_bounded_mem.h"
#include "mulo_res_ratio.h"
#include "support/stream_runner.h"
#include "support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;

// One row describes one conversion. An interpolator's coef holds factor rows of taps values, one
// row per output phase, so tap j of phase k is coef[k * taps + j]. A decimator has a single row of
// taps values. The model, the expected impulse responses and the settling lengths are all computed
// from these fields.
struct ModeInfo {
  int mode;
  bool up;     // interpolator (true) or decimator
  int factor;  // P or D
  int taps;    // N: taps per phase, or filter length
  const int16_t* coef;
};

// The 1:1 mode is absent because it copies its input and has no coefficient table. Most kernel
// tests loop over this array, so a row added here is picked up by them without further changes.
const ModeInfo kModes[] = {
    {RES_RATIO_1X2, true, 2, 32, res::RES_g_res2x_1x2_coef},
    {RES_RATIO_2X1, false, 2, 32, res::RES_g_res2x_2x1_coef},
    {RES_RATIO_1X4, true, 4, 8, res::RES_g_res2x_1x4_coef},
    {RES_RATIO_4X1, false, 4, 30, res::RES_g_res2x_4x1_coef},
    {RES_RATIO_1X6, true, 6, 8, res::RES_g_res2x_1x6_coef},
    {RES_RATIO_6X1, false, 6, 48, res::RES_g_res2x_6x1_coef},
};

// Throws for a mode that has no row, RES_RATIO_1X1 included, so a wrong test case stops at once
// instead of running with another mode's factor and taps.
const ModeInfo& info(int mode) {
  for (const auto& m : kModes) {
    if (m.mode == mode) {
      return m;
    }
  }
  throw std::logic_error("mode");
}

// Adding half a unit before the arithmetic shift rounds to nearest, with ties going up: 16384
// gives 1 and -16384 gives 0. The clamp matters because some phases sum above unity: 32767 times a
// tap sum of 32778 rounds to 32777 and must come out as 32767.
int16_t q15(int64_t acc) {
  const int64_t r = (acc + 16384) >> 15;
  return static_cast<int16_t>(std::clamp<int64_t>(r, -32768, 32767));
}

// Stream model of one channel: x is the whole stream (samples before 0 are
// zero); blocks gives the block lengths in order. Output m of a decimator
// stands at stream sample D*m and comes out of the block that holds that
// sample, whatever the block lengths.
Samples model_channel(const ModeInfo& m, const Samples& x, const std::vector<int>& blocks) {
  // Only the lower end needs a guard. The windows below end at the sample before the output's own
  // position, so t never reaches the end of x.
  auto at = [&](int64_t t) -> int64_t { return t < 0 ? 0 : x[static_cast<size_t>(t)]; };
  Samples y;
  int64_t start = 0;
  for (int n : blocks) {
    if (m.up) {
      for (int64_t t = start; t < start + n; ++t) {
        for (int k = 0; k < m.factor; ++k) {
          int64_t acc = 0;
          for (int j = 0; j < m.taps; ++j) {
            // The window runs from t - taps to t - 1, which leaves out frame t itself. All outputs
            // of the first frame are therefore zero, and a sample is first heard one frame later,
            // at the last tap.
            acc += m.coef[k * m.taps + j] * at(t - m.taps + j);
          }
          y.push_back(q15(acc));
        }
      }
    } else {
      // The start value is start / factor rounded up, the first grid point at or after the block.
      // With factor 4 and a block of 3 frames from 7, o starts at 2, point 8 lies below 10 and
      // gives an output, and point 12 ends the loop. A block that holds no grid point gives
      // nothing.
      for (int64_t o = (start + m.factor - 1) / m.factor; m.factor * o < start + n; ++o) {
        int64_t acc = 0;
        for (int j = 0; j < m.taps; ++j) {
          acc += m.coef[j] * at(m.factor * o - m.taps + j);
        }
        y.push_back(q15(acc));
      }
    }
    // The position advances even when a block gave no output. This ties the decimation grid to the
    // stream and not to the block borders.
    start += n;
  }
  return y;
}

// Runs interleaved input through a fresh state in the given blocks.
Samples run_blocks(int mode, int channels, const Samples& in, const std::vector<int>& blocks,
                   std::vector<int32_t>* results = nullptr) {
  // The mode alone selects the conversion in these tests; the equal rates are placeholders that
  // need not match the ratio.
  Resampler2xState* s = RES_resampler2x_create(8000, 8000, mode, channels);
  // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
  // function that returns Samples.
  EXPECT_NE(s, nullptr);
  Samples out;
  // Room for the largest block of the largest rise, whatever the rates of the state.
  const res_test::RunStop stop = res_test::run_stream(
      in.data(), blocks, channels, [](int32_t) { return 2048 * 6; },
      [s](const int16_t* x, int32_t n, int16_t* o) { return RES_resampler2x_process(s, x, n, o); },
      out, results);
  EXPECT_EQ(stop, res_test::RunStop::kOk);
  RES_resampler2x_free(s);
  return out;
}

// Takes every channels-th value starting at c, which turns an interleaved stream into the
// single-channel form that model_channel works on.
Samples channel_of(const Samples& v, int channels, int c) {
  Samples r;
  for (size_t i = static_cast<size_t>(c); i < v.size(); i += static_cast<size_t>(channels)) {
    r.push_back(v[i]);
  }
  return r;
}

// Returns count + 3 block lengths, each a whole number of multiples. With multiple 6 the longest
// draw is 341 * 6 = 2046, so the 2048-frame limit holds after scaling. The three fixed blocks at
// the end guarantee that a maximal block, an empty one and a minimal one follow each other, and so
// share one history, whatever the generator drew.
std::vector<int> random_blocks(std::mt19937& gen, int count, int multiple) {
  std::uniform_int_distribution<int> len(0, 2048 / multiple);
  std::vector<int> b;
  for (int i = 0; i < count; ++i) {
    b.push_back(len(gen) * multiple);
  }
  b.push_back(2048 - 2048 % multiple);  // the largest block
  b.push_back(0);
  b.push_back(multiple);
  return b;
}

// Counts frames, so callers multiply by the channel count to get the number of int16 values.
int total(const std::vector<int>& b) {
  int t = 0;
  for (int n : b) {
    t += n;
  }
  return t;
}

TEST(RatioCreate, RefusesChannelsAndModesOutsideTheTables) {
  for (int ch : {0, 3, -1}) {
    EXPECT_EQ(RES_resampler2x_create(8000, 16000, RES_RATIO_1X2, ch), nullptr) << ch;
  }
  for (int mode : {-1, 7, 8, 1000}) {
    EXPECT_EQ(RES_resampler2x_create(8000, 16000, mode, 1), nullptr) << mode;
  }
}

TEST(RatioCreate, LaysOutHistoryAndSharedHeader) {
  // hist_len is half the stored history of one channel, so hist_count, counted in int16 values,
  // equals taps times channels. Mode 4 in stereo gives 15 * 2 * 2 = 60, which is 30 taps for each
  // of two channels. The odd half length of that mode is why the table spells the values out.
  struct Case {
    int mode, channels, hist_len;
  } cases[] = {{0, 1, 0},  {0, 2, 0}, {1, 1, 16}, {2, 2, 16}, {3, 1, 4},
               {4, 2, 15}, {5, 2, 4}, {6, 1, 24}, {6, 2, 24}};
  for (const auto& c : cases) {
    Resampler2xState* s = RES_resampler2x_create(48000, 8000, c.mode, c.channels);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->hist_len, c.hist_len);
    EXPECT_EQ(s->hist_count, c.hist_len * c.channels * 2);
    // The history fills the front of work_buf and write_pos starts directly behind it. The flush
    // tests rely on the same home position.
    EXPECT_EQ(s->write_pos, s->work_buf + s->hist_count);
    EXPECT_EQ(s->engine_kind, 1);
    EXPECT_EQ(s->use_linear, 0);
    EXPECT_EQ(s->mode, c.mode);
    EXPECT_EQ(s->in_rate, 48000);
    EXPECT_EQ(s->out_rate, 8000);
    // Buffer and history start zeroed; the last value of the block area is writable.
    const size_t values =
        static_cast<size_t>(s->hist_count) +
        static_cast<size_t>(res::kBlockRoomFrames) * static_cast<size_t>(c.channels);
    EXPECT_TRUE(std::all_of(s->work_buf, s->work_buf + values, [](int16_t v) { return v == 0; }));
    RES_resampler2x_free(s);
  }
  RES_resampler2x_free(nullptr);
}

TEST(RatioCopy, ReturnsTheBlockUnchanged) {
  const Samples in = res_test::random_samples(2048 * 2, 1);
  for (int ch : {1, 2}) {
    for (int n : {0, 1, 3, 2048}) {
      Resampler2xState* s = RES_resampler2x_create(44100, 44100, RES_RATIO_1X1, ch);
      // One value more than the largest stereo block, 2048 * 2 = 4096, so that even this block has
      // a marker behind its last sample.
      Samples out(4097, 0x5555);
      // The return value counts frames and not int16 values: a stereo block of 3 frames returns 3
      // while 6 values are written.
      EXPECT_EQ(RES_resampler2x_process(s, in.data(), n, out.data()), n);
      EXPECT_TRUE(std::equal(in.begin(), in.begin() + n * ch, out.begin()));
      EXPECT_EQ(out[static_cast<size_t>(n * ch)], 0x5555) << "wrote past the block";
      RES_resampler2x_free(s);
    }
  }
}

TEST(RatioProcess, RefusalsChangeNothing) {
  Resampler2xState* s = RES_resampler2x_create(8000, 16000, RES_RATIO_1X2, 1);
  const Samples in = res_test::random_samples(64, 2);
  Samples out(8192, 7);
  // An accepted block comes first so that the history holds random samples. With a history still
  // at zero, a refusal that cleared it would go unnoticed.
  ASSERT_EQ(RES_resampler2x_process(s, in.data(), 40, out.data()), 80);
  const Samples hist(s->work_buf, s->work_buf + s->hist_count);
  Samples guard(8192, 7);
  res_test::StderrCapture err;
  // One frame above the limit of 2048. The input holds just 64 values, so the length has to be
  // refused before any sample is read.
  EXPECT_EQ(RES_resampler2x_process(s, in.data(), 2049, guard.data()), 0);
  EXPECT_EQ(RES_resampler2x_process(s, in.data(), -1, guard.data()), 0);
  EXPECT_EQ(RES_resampler2x_process(s, nullptr, 10, guard.data()), 0);
  EXPECT_EQ(RES_resampler2x_process(s, in.data(), 10, nullptr), 0);
  EXPECT_EQ(RES_resampler2x_process(nullptr, in.data(), 10, guard.data()), 0);
  // Refused arguments are silent, unlike failed memory operations, which print a message.
  EXPECT_EQ(err.text(), "");
  EXPECT_TRUE(std::equal(hist.begin(), hist.end(), s->work_buf));
  EXPECT_TRUE(std::all_of(guard.begin(), guard.end(), [](int16_t v) { return v == 7; }));
  RES_resampler2x_free(s);
}

TEST(RatioKernels, EqualStreamModelForRandomBlocks) {
  std::mt19937 gen(1234);
  for (const auto& m : kModes) {
    for (int ch : {1, 2}) {
      // Stereo decimators accept only whole output periods; mono ones any length.
      const int multiple = (!m.up && ch == 2) ? m.factor : 1;
      const std::vector<int> blocks = random_blocks(gen, 6, multiple);
      const Samples in = res_test::random_samples(static_cast<size_t>(total(blocks) * ch),
                                                  99u + static_cast<uint32_t>(m.mode));
      std::vector<int32_t> results;
      const Samples out = run_blocks(m.mode, ch, in, blocks, &results);
      // A decimator's block yields the grid points D*m that fall inside it.
      int start = 0;
      // The expected count is the number of grid points below end minus those below start, each a
      // division rounded up. For factor 6 and a block from 7 to 20 that is 4 - 2 = 2, the points
      // 12 and 18.
      for (size_t b = 0; b < blocks.size(); ++b) {
        const int end = start + blocks[b];
        const int grid = (end + m.factor - 1) / m.factor - (start + m.factor - 1) / m.factor;
        EXPECT_EQ(results[b], m.up ? blocks[b] * m.factor : grid);
        start = end;
      }
      // Each channel is compared with a model that sees that channel alone, so swapped or mixed
      // channels fail here as well as wrong sums.
      for (int c = 0; c < ch; ++c) {
        EXPECT_EQ(channel_of(out, ch, c), model_channel(m, channel_of(in, ch, c), blocks))
            << "mode " << m.mode << " channels " << ch << " channel " << c;
      }
    }
  }
}

TEST(RatioKernels, MonoDecimatorsKeepTheirGridAcrossShortBlocks) {
  // Blocks that are not whole output periods: no sample is lost, and the
  // stream equals the same input in one block.
  for (const auto& m : kModes) {
    if (m.up) {
      continue;
    }
    // The lengths put the block borders at changing positions within the output period, and the
    // empty block in between must not shift the grid.
    const std::vector<int> blocks = {7, m.factor - 1, 1, 13, 2048, 5, 441, 0, 3};
    const Samples in = res_test::random_samples(static_cast<size_t>(total(blocks)), 5);
    std::vector<int32_t> results;
    const Samples out = run_blocks(m.mode, 1, in, blocks, &results);
    EXPECT_EQ(results[0], (7 + m.factor - 1) / m.factor);  // grid points 0, D, ... below 7
    EXPECT_EQ(out, model_channel(m, in, blocks)) << "mode " << m.mode;
    // This single block is longer than the 2048 frames the engine takes in one call. It goes to
    // the model only, which has no such limit.
    const std::vector<int> whole = {total(blocks)};
    if (total(blocks) <= 2048 * 2) {
      EXPECT_EQ(out, model_channel(m, in, whole)) << "mode " << m.mode;
    }
    // The same stream in blocks of 2048 and in blocks of 441 and 1 frame.
    const Samples big = res_test::random_samples(4 * 2048, 6);
    const Samples a = run_blocks(m.mode, 1, big, {2048, 2048, 2048, 2048});
    std::vector<int> cut;
    // Each pass takes 442 frames as 441 and 1. The 8192 frames give 18 such pairs and a last block
    // of 236. Because 441 is no multiple of 2, 4 or 6, the borders fall off the grid.
    for (int left = 4 * 2048; left > 0; left -= 442) {
      cut.push_back(std::min(left, 441));
      if (left > 441) {
        cut.push_back(1);
      }
    }
    EXPECT_EQ(a, run_blocks(m.mode, 1, big, cut)) << "mode " << m.mode;
  }
}

TEST(RatioKernels, StereoDecimatorsRefuseBrokenPeriodsWithoutTouchingHistory) {
  for (const auto& m : kModes) {
    if (m.up) {
      continue;
    }
    const Samples in = res_test::random_samples(2 * 600, 8);
    Resampler2xState* s = RES_resampler2x_create(48000, 8000, m.mode, 2);
    Samples out(8192, 3);
    // 60 is a multiple of every decimation factor, so this block is accepted and fills the history
    // with nonzero samples before the refusals.
    ASSERT_EQ(RES_resampler2x_process(s, in.data(), 60, out.data()), 60 / m.factor);
    const Samples hist(s->work_buf, s->work_buf + s->hist_count);
    Samples guard(64, 3);
    // Neither 7 nor factor + 1 is divisible by 2, 4 or 6 as the mode requires. The input continues
    // at value 120, which is frame 60 in stereo.
    EXPECT_EQ(RES_resampler2x_process(s, in.data() + 120, 7, guard.data()), 0);
    EXPECT_EQ(RES_resampler2x_process(s, in.data() + 120, m.factor + 1, guard.data()), 0);
    EXPECT_TRUE(std::equal(hist.begin(), hist.end(), s->work_buf));
    EXPECT_TRUE(std::all_of(guard.begin(), guard.end(), [](int16_t v) { return v == 3; }));
    RES_resampler2x_free(s);
  }
}

TEST(RatioKernels, EmptyBlockLeavesHistory) {
  for (const auto& m : kModes) {
    for (int ch : {1, 2}) {
      Resampler2xState* s = RES_resampler2x_create(8000, 8000, m.mode, ch);
      const Samples in = res_test::random_samples(200, 3);
      Samples out(12288 * 2);
      // 96 frames are whole periods of every factor, so the stereo decimators accept them too, and
      // 192 values stay within the 200 available.
      RES_resampler2x_process(s, in.data(), 96, out.data());
      const Samples hist(s->work_buf, s->work_buf + s->hist_count);
      EXPECT_EQ(RES_resampler2x_process(s, in.data(), 0, out.data()), 0);
      EXPECT_TRUE(std::equal(hist.begin(), hist.end(), s->work_buf));
      RES_resampler2x_free(s);
    }
  }
}

// Impulse of full scale into a fresh state: each tap shows up once, in the
// order the windows meet it.
TEST(RatioKernels, ImpulseResponsesWalkTheTaps) {
  for (const auto& m : kModes) {
    // The input outlasts the filter, so the expected output also covers the zeros after the
    // impulse has left the window.
    const int len = m.up ? m.taps + 4 : m.taps + 6 * m.factor;
    Samples in(static_cast<size_t>(len), 0);
    in[0] = 32767;
    const Samples out = run_blocks(m.mode, 1, in, {len});
    Samples expect;
    if (m.up) {
      // Outputs of input frame i (i >= 1) see the impulse at tap N - i.
      for (int i = 0; i < len; ++i) {
        for (int k = 0; k < m.factor; ++k) {
          // The window of frame i starts at i - N, which puts stream sample 0 at index N - i. With
          // N = 32, frame 1 meets tap 31 and frame 32 meets tap 0. For frame 0 the index would be
          // N, one past the row, hence the separate check for i == 0.
          const int tap = m.taps - i;
          expect.push_back(i == 0 || tap < 0 ? 0 : q15(32767 * m.coef[k * m.taps + tap]));
        }
      }
    } else {
      for (int o = 0; o < (len + m.factor - 1) / m.factor; ++o) {
        // The window moves D samples per output, so the impulse meets every D-th tap. For 4x1 with
        // N = 30 these are taps 26, 22, 18, 14, 10, 6 and 2. Output 0 gives index 30, outside the
        // table, and is zero.
        const int tap = m.taps - m.factor * o;
        expect.push_back(tap < 0 || tap >= m.taps ? 0 : q15(32767 * m.coef[tap]));
      }
    }
    EXPECT_EQ(out, expect) << "mode " << m.mode;
  }
}

// The model reads the engine's own coefficient tables, so a changed table would still agree with
// it. These literal values pin the tables themselves.
TEST(RatioKernels, FixedImpulseValues) {
  auto impulse = [](int mode, int len) {
    Samples in(static_cast<size_t>(len), 0);
    in[0] = 32767;
    return run_blocks(mode, 1, in, {len});
  };
  const Samples up2 = impulse(RES_RATIO_1X2, 40);
  ASSERT_EQ(up2.size(), 80u);
  EXPECT_EQ((Samples{up2[0], up2[1], up2[2], up2[3], up2[4], up2[5], up2[6], up2[7]}),
            (Samples{0, 0, 1, 2, -6, -10, 12, 25}));
  // The 64 nonzero outputs occupy positions 2 to 65, with the peak pair in the middle. Full scale
  // is 32767 and not 32768, so a tap above half scale comes out one lower: 27809 stands for a tap
  // of 27810. Small taps come back unchanged.
  EXPECT_EQ(up2[33], 27809);
  EXPECT_EQ(up2[34], 27809);
  EXPECT_EQ((Samples{up2[62], up2[63], up2[64], up2[65], up2[66]}), (Samples{-10, -6, 2, 1, 0}));

  const Samples up4 = impulse(RES_RATIO_1X4, 12);
  ASSERT_EQ(up4.size(), 48u);
  EXPECT_EQ((Samples{up4[4], up4[5], up4[6], up4[7], up4[8]}),
            (Samples{-22, -124, -238, -169, 267}));
  EXPECT_EQ(up4[19], 31846);
  EXPECT_EQ(up4[20], 31846);

  // Seven taps are met, after the zero of output 0. The last two zeros show that the window has
  // moved past the impulse.
  EXPECT_EQ(impulse(RES_RATIO_4X1, 40), (Samples{0, 49, -256, 980, 7958, -690, 179, -29, 0, 0}));

  const Samples up6 = impulse(RES_RATIO_1X6, 10);
  ASSERT_EQ(up6.size(), 60u);
  EXPECT_EQ((Samples(up6.begin() + 6, up6.begin() + 14)),
            (Samples{-15, -72, -161, -243, -257, -131, 175, 631}));
  EXPECT_EQ(up6[29], 32356);
  EXPECT_EQ(up6[30], 32356);

  EXPECT_EQ(impulse(RES_RATIO_6X1, 54), (Samples{0, -22, 99, -341, 5392, 425, -123, 29, -3}));
}

TEST(RatioKernels, OneSampleThenNextCallOn1x6) {
  Resampler2xState* s = RES_resampler2x_create(8000, 48000, RES_RATIO_1X6, 1);
  Samples out(64, 9);
  const int16_t x = 1000;
  ASSERT_EQ(RES_resampler2x_process(s, &x, 1, out.data()), 6);
  // The buffer was filled with 9, so these zeros must have been written. The sample is not heard
  // in its own call; it only enters the history.
  EXPECT_EQ(Samples(out.begin(), out.begin() + 6), Samples(6, 0));
  const int16_t zero = 0;
  ASSERT_EQ(RES_resampler2x_process(s, &zero, 1, out.data()), 6);
  // In the second call the stored sample is the newest in the window and meets the last tap, index
  // 7, of each phase. With x = 1000 the six outputs are 0, -2, -5, -7, -8 and -4.
  const int taps7[] = {-15, -72, -161, -243, -257, -131};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(out[static_cast<size_t>(k)], q15(x * taps7[k]));
  }
  RES_resampler2x_free(s);
}

TEST(RatioKernels, ConstantInputSettles) {
  // A settled output is the input times the tap sum of its phase, rounded by q15. For 1000, the
  // 6x1 sum of 32746 gives 999.3 and so 999, while the 1x2 sum of 32753 gives 999.5 and rounds to
  // 1000.
  struct Case {
    int mode;
    int16_t in;
    std::vector<int16_t> per_phase;  // settled outputs, one per phase
  } cases[] = {
      {RES_RATIO_1X2, 1000, {1000, 1000}},
      {RES_RATIO_2X1, 1000, {1000}},
      {RES_RATIO_1X4, 1000, {1000, 1000, 1000, 1000}},
      {RES_RATIO_4X1, 1000, {1000}},
      {RES_RATIO_1X6, 1000, {1000, 1000, 1000, 1000, 1000, 1000}},
      {RES_RATIO_6X1, 1000, {999}},
      // Full scale: phases whose taps sum above unity saturate, the others
      // come out slightly below full scale.
      // Tap sums: 1x4 32761/32781, 4x1 32778, 1x6 32758/32765/32778, 6x1
      // 32746, 1x2 32753, 2x1 32752.
      {RES_RATIO_1X4, 32767, {32760, 32767, 32767, 32760}},
      {RES_RATIO_1X4, -32768, {-32761, -32768, -32768, -32761}},
      {RES_RATIO_4X1, 32767, {32767}},
      {RES_RATIO_4X1, -32768, {-32768}},
      {RES_RATIO_1X6, 32767, {32757, 32764, 32767, 32767, 32764, 32757}},
      {RES_RATIO_6X1, 32767, {32745}},
      {RES_RATIO_1X2, 32767, {32752, 32752}},
      {RES_RATIO_2X1, -32768, {-32752}},
  };
  for (const auto& c : cases) {
    const ModeInfo& m = info(c.mode);
    const int len = 2048 - 2048 % m.factor;
    const Samples out = run_blocks(c.mode, 1, Samples(static_cast<size_t>(len), c.in), {len});
    const size_t phases = c.per_phase.size();
    // Only the last four output groups are checked, long after the window has filled with the
    // constant. The remainder i % phases names the phase because each input frame of an
    // interpolator gives exactly one group, starting at index 0.
    for (size_t i = out.size() - 4 * phases; i < out.size(); ++i) {
      EXPECT_EQ(out[i], c.per_phase[i % phases])
          << "mode " << c.mode << " input " << c.in << " output " << i;
    }
  }
}

TEST(RatioKernels, DecimatorsNullHalfTheInputRate) {
  for (const auto& m : kModes) {
    if (m.up) {
      continue;
    }
    // An alternating input sums to A times the difference between the even and odd tap sums. At
    // 32767 a difference of 1 would already round to 1 and -1 to -1, so that amplitude requires
    // the two sums to be equal.
    for (int16_t a : {int16_t{1}, int16_t{12345}, int16_t{32767}}) {
      Samples in(1200);
      for (size_t i = 0; i < in.size(); ++i) {
        in[i] = (i % 2) ? static_cast<int16_t>(-a) : a;
      }
      const Samples out = run_blocks(m.mode, 1, in, {1200});
      // N / D rounded up is the first output whose window starts at or after sample 0. For 4x1
      // that is 8, whose window starts at 32 - 30 = 2. Earlier windows still include zeros from
      // before the stream and need not cancel.
      const size_t settled = static_cast<size_t>((m.taps + m.factor - 1) / m.factor);
      for (size_t o = settled; o < out.size(); ++o) {
        EXPECT_EQ(out[o], 0) << "mode " << m.mode << " A " << a << " output " << o;
      }
    }
  }
}

TEST(RatioKernels, StereoChannelsNeverMix) {
  for (const auto& m : kModes) {
    // Cut to whole periods because the stereo decimators refuse other lengths: 2046 frames for
    // factor 6.
    const int n = 2048 - 2048 % m.factor;
    const Samples left = res_test::random_samples(static_cast<size_t>(n), 21);
    Samples in(static_cast<size_t>(2 * n), 0);
    for (int i = 0; i < n; ++i) {
      in[static_cast<size_t>(2 * i)] = left[static_cast<size_t>(i)];
    }
    const Samples out = run_blocks(m.mode, 2, in, {n});
    const Samples right = channel_of(out, 2, 1);
    // The right input is silent, so any left sample that reaches the right sums can show up as a
    // nonzero value.
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](int16_t v) { return v == 0; }))
        << m.mode;
    EXPECT_EQ(channel_of(out, 2, 0), run_blocks(m.mode, 1, left, {n})) << m.mode;
  }
}

TEST(RatioKernels, LargestBlockFillsTheWholeOutput) {
  for (int ch : {1, 2}) {
    std::vector<int32_t> r;
    run_blocks(RES_RATIO_1X2, ch, Samples(4096, 1), {2048}, &r);
    run_blocks(RES_RATIO_1X4, ch, Samples(4096, 1), {2048}, &r);
    run_blocks(RES_RATIO_1X6, ch, Samples(4096, 1), {2048}, &r);
    // The three runs append to the same vector. The counts are frames and therefore equal for mono
    // and stereo. In mono, only the first 2048 of the 4096 input values are used.
    EXPECT_EQ(r, (std::vector<int32_t>{4096, 8192, 12288}));
  }
}

TEST(RatioFlush, BehavesAsFresh) {
  const Samples in = res_test::random_samples(2 * 3000, 17);
  for (const auto& m : kModes) {
    for (int ch : {1, 2}) {
      const int n = 2046 - 2046 % m.factor;
      Resampler2xState* s = RES_resampler2x_create(8000, 8000, m.mode, ch);
      Samples out(12288 * 2);
      RES_resampler2x_process(s, in.data(), n, out.data());
      // A second call makes the state carry history over from an earlier block, so the flush has
      // to clear a stream in progress.
      RES_resampler2x_process(s, in.data() + 2 * 100, 2 * m.factor, out.data());
      RES_resample2x_flush(s);
      EXPECT_EQ(s->write_pos, s->work_buf + s->hist_count);
      const int32_t r = RES_resampler2x_process(s, in.data() + 500, 120, out.data());
      const Samples got(out.begin(), out.begin() + r * ch);
      const Samples fresh_in(in.begin() + 500, in.begin() + 500 + 120 * ch);
      // 120 frames suit every factor. Any sample left from before the flush would enter the first
      // windows and differ from the fresh run.
      EXPECT_EQ(got, run_blocks(m.mode, ch, fresh_in, {120})) << m.mode << "/" << ch;
      RES_resampler2x_free(s);
    }
  }
  RES_resample2x_flush(nullptr);
}

// A mono decimator fed a ragged block stands mid-way in its output grid;
// flush must bring it back to the grid of a fresh stream, not just clear the
// history. Blocks of whole periods would leave the grid at zero and hide a
// flush that forgets it.
TEST(RatioFlush, ForgetsTheMonoGridPosition) {
  const Samples in = res_test::random_samples(4000, 23);
  for (const auto& m : kModes) {
    if (m.up) {
      continue;
    }
    for (int ragged : {1, m.factor - 1, 2047}) {
      SCOPED_TRACE(testing::Message() << "mode " << m.mode << ", ragged block " << ragged);
      Resampler2xState* s = RES_resampler2x_create(8000, 8000, m.mode, 1);
      Samples out(4096);
      RES_resampler2x_process(s, in.data(), ragged, out.data());
      // Guards the test's own premise: with the grid at zero, the comparison below could not tell
      // whether flush resets it.
      ASSERT_NE(s->grid_offset, 0);
      RES_resample2x_flush(s);
      // The length of 121 makes a stale grid change even the count. For 6x1 after one frame, the
      // next grid point lies 5 frames into this block and would give 20 outputs, where a fresh
      // stream gives 21.
      const int32_t r = RES_resampler2x_process(s, in.data() + 2500, 121, out.data());
      const Samples got(out.begin(), out.begin() + r);
      const Samples fresh_in(in.begin() + 2500, in.begin() + 2500 + 121);
      EXPECT_EQ(got, run_blocks(m.mode, 1, fresh_in, {121}));
      RES_resampler2x_free(s);
    }
  }
}

TEST(RatioBounds, DoublePrecisionFormulas) {
  // max_out is an upper bound and not the count a call returns: 160 frames at 1x2 make 320, while
  // the bound is 321 in mono and 323 in stereo. min_in also depends on the channels, with 160
  // against 162 for 80 outputs at 2x1.
  struct Case {
    int in_rate, out_rate, mode, channels, in_samps, max_out, out_samps, min_in;
  } cases[] = {
      {8000, 16000, 1, 1, 160, 321, 320, 160}, {8000, 16000, 1, 2, 160, 323, 320, 160},
      {16000, 8000, 2, 1, 160, 81, 80, 160},   {16000, 8000, 2, 2, 160, 81, 80, 162},
      {8000, 8000, 0, 1, 160, 161, 160, 160},  {8000, 48000, 5, 2, 2048, 12295, 12288, 2048},
  };
  for (const auto& c : cases) {
    Resampler2xState* s = RES_resampler2x_create(c.in_rate, c.out_rate, c.mode, c.channels);
    EXPECT_EQ(RES_resampler2x_get_max_output_num(s, c.in_samps), c.max_out);
    EXPECT_EQ(RES_resampler2x_get_min_input_num(s, c.out_samps), c.min_in);
    RES_resampler2x_free(s);
  }
  EXPECT_EQ(RES_resampler2x_get_max_output_num(nullptr, 10), 0);
  EXPECT_EQ(RES_resampler2x_get_min_input_num(nullptr, 10), 0);
}

// Failure paths of the bounded memory operations: exact messages, result 0,
// and the outputs computed before the failed history move stay in place.
class RatioMemFailure : public ::testing::Test {
 protected:
  // Runs even when a test stops early, so an injected failure that was never used up cannot hit
  // the next test.
  void TearDown() override { res::testing::inject_mem_failure(-1, 0); }
};

TEST_F(RatioMemFailure, KernelsReportTheFailedHistoryMove) {
  // One row for each mode and channel count. The last field is printed in the message and compared
  // as text, so it has to change together with the kernel's report.
  struct Case {
    int mode, channels;
    const char* name;
    int line;
  } cases[] = {
      {1, 1, "RES_resampler2x_mono1x2_process", 269},
      {1, 2, "RES_resampler_stereo1x2_process", 649},
      {2, 1, "RES_resampler2x_mono2x1_process", 447},
      {2, 2, "RES_resampler_stereo2x1_process", 846},
      {3, 1, "RES_resampler2x_mono1x4_process", 326},
      {3, 2, "RES_resampler_stereo1x4_process", 710},
      {4, 1, "RES_resampler2x_mono4x1_process", 501},
      {4, 2, "RES_resampler_stereo4x1_process", 919},
      {5, 1, "RES_resampler2x_mono1x6_process", 391},
      {5, 2, "RES_resampler_stereo1x6_process", 784},
      {6, 1, "RES_resampler2x_mono6x1_process", 560},
      {6, 2, "RES_resampler_stereo6x1_process", 1002},
  };
  const Samples in = res_test::random_samples(2 * 120, 4);
  for (const auto& c : cases) {
    Resampler2xState* s = RES_resampler2x_create(8000, 8000, c.mode, c.channels);
    // Sized for the largest rise, 120 frames times 6 in two channels.
    Samples out(2 * 720, 0);
    const Samples hist(s->work_buf, s->work_buf + s->hist_count);
    res_test::StderrCapture err;
    // Set directly before the call, so that it strikes the first bounded memory operation of the
    // kernel. It is used up by that one failure, which is why run_blocks below can convert
    // normally.
    res::testing::inject_mem_failure(0, 0x22);
    // The result is 0 although the outputs are already in the buffer, so a caller cannot learn
    // from it how many were written.
    EXPECT_EQ(RES_resampler2x_process(s, in.data(), 120, out.data()), 0);
    EXPECT_EQ(err.text(), std::string("[Func]:") + c.name + " [Line]:" + std::to_string(c.line) +
                              " [Info]:memmove_s fail, ret:0x22\n");
    EXPECT_TRUE(std::equal(hist.begin(), hist.end(), s->work_buf)) << "history moved";
    const Samples expect = run_blocks(c.mode, c.channels, in, {120});
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), out.begin())) << "outputs not kept";
    RES_resampler2x_free(s);
  }
}

TEST_F(RatioMemFailure, CopyKernelsAndFlushReportTheirFailure) {
  const Samples in = res_test::random_samples(64, 4);
  Samples out(64);
  for (int ch : {1, 2}) {
    Resampler2xState* s = RES_resampler2x_create(8000, 8000, RES_RATIO_1X1, ch);
    res_test::StderrCapture err;
    res::testing::inject_mem_failure(0, 0x16);
    EXPECT_EQ(RES_resampler2x_process(s, in.data(), 10, out.data()), 0);
    EXPECT_EQ(
        err.text(),
        ch == 1
            ? "[Func]:RES_resampler2x_mono1x1_process [Line]:200 [Info]:memcpy_s fail, ret:0x16\n"
            : "[Func]:RES_resampler_stereo1x1_process [Line]:577 [Info]:memcpy_s fail, ret:0x16\n");
    RES_resampler2x_free(s);
  }
  Resampler2xState* s = RES_resampler2x_create(8000, 16000, RES_RATIO_1X2, 1);
  // The home position of this state is work_buf + 32. Moving write_pos to 5 makes a reset visible
  // if it happened before or despite the failed fill.
  s->write_pos = s->work_buf + 5;  // a fill that fails must leave write_pos alone
  res_test::StderrCapture err;
  res::testing::inject_mem_failure(0, 0x22);
  RES_resample2x_flush(s);
  EXPECT_EQ(err.text(),
            "[Func]:RES_resample2x_flush [Line]:41 [Info]:histbuf memset_s fail, ret:0x22\n");
  EXPECT_EQ(s->write_pos, s->work_buf + 5);
  RES_resampler2x_free(s);
}

}  // namespace
