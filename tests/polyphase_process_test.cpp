// SPDX-License-Identifier: MIT
// Frame processing of table-driven polyphase states: the engine against the
// stream model on random input for every row, format and layout, the worked
// examples, conversion and saturation, the checks in order, and the messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/res_bounded_mem.h"
#include "mulo_res_polyphase.h"
#include "mulo_res_polyphase_tables.h"
#include "polyphase/poly_rate_table.h"
#include "polyphase/poly_record.h"
#include "polyphase_reference.h"
#include "support/test_support.h"

namespace {

using poly_test::Config;
using poly_test::Format;

// One sample format as the create call takes it: the bit width of the input and whether 16-bit
// input gives 32-bit output.
struct FormatCase {
  int bit_width;
  int wide_out;
};
// The 16/0 pair is the one that runs on 16-bit buffers. The 16/1 pair reads 16-bit samples but
// writes 32-bit ones, so both members are needed to pick a kernel.
constexpr FormatCase kFormats[] = {{16, 0}, {16, 1}, {18, 0}, {20, 0}, {24, 0}};

// The row is read back from the state, so a comparison built on it tests the filtering and not the
// choice of table. Call it before the state is freed or reconfigured.
Config config_of(const NewResamplerState* s) {
  return poly_test::config_for(s->in_rate, s->out_rate, s->taps, s->filttab);
}

// One stream through a fresh state in random blocks, compared with the model.
void expect_matches_model(int32_t in_rate, int32_t out_rate, int channels, FormatCase fmt,
                          bool interleaved, uint32_t seed, int64_t frames) {
  SCOPED_TRACE(testing::Message() << in_rate << " -> " << out_rate << " x" << channels << " bits "
                                  << fmt.bit_width << " wide_out " << fmt.wide_out
                                  << (interleaved ? " interleaved" : " planar"));
  std::mt19937 gen(seed);
  NewResamplerState* s =
      RES_new_resampler_create(in_rate, out_rate, channels, fmt.bit_width, fmt.wide_out);
  // A failed ASSERT returns from this helper alone; the calling loop goes on with its next row.
  ASSERT_NE(s, nullptr);
  // The model needs the table fields of the state, so a linear state must not get past this point.
  ASSERT_EQ(s->use_linear, 0);
  const auto raw = poly_test::random_raw(frames * channels, fmt.bit_width, gen);
  const auto blocks = poly_test::random_blocks(frames, channels, gen);
  const auto got = poly_test::run_engine(s, raw, channels, fmt.bit_width, fmt.wide_out, blocks,
                                         interleaved, in_rate, out_rate);
  EXPECT_TRUE(got.within_bound);
  // The two zeros are the frame where the stretch starts and the oldest frame the state holds. A
  // fresh state starts at frame 0 with nothing before it, so earlier history reads as zero.
  const auto want = poly_test::model_outputs(
      poly_test::filter_stream(raw, channels, fmt.bit_width, fmt.wide_out), config_of(s),
      poly_test::format_for(channels, fmt.bit_width, fmt.wide_out), 0, 0);
  EXPECT_EQ(got.out, want);
  RES_new_resampler_free(s);
}

TEST(PolyphaseProcess, EveryGoodRowFormatAndLayoutMatchesTheStreamModel) {
  // The seed grows with every run, so each combination gets its own samples and block sizes, yet a
  // failure repeats exactly on the next execution.
  uint32_t seed = 1;
  for (const res::RateTableEntry& row : res::g_res_good_rate_table) {
    if (row.in_rate == row.out_rate) {
      continue;  // reached only by reconfiguration (below)
    }
    for (const FormatCase& fmt : kFormats) {
      expect_matches_model(row.in_rate, row.out_rate, 1, fmt, true, seed++, 3000);
      expect_matches_model(row.in_rate, row.out_rate, 2, fmt, true, seed++, 3000);
      expect_matches_model(row.in_rate, row.out_rate, 2, fmt, false, seed++, 3000);
    }
  }
}

// The ratio is 3:2, so the phase moves by 2 modulo 3 per output. The first part ends on a full
// period, the second stops inside one.
TEST(PolyphaseProcess, WorkedStepsFrom8000To12000) {
  NewResamplerState* s = RES_new_resampler_create(8000, 12000, 1, 16, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->phase, 0);
  EXPECT_EQ(s->phase_row, RES_g_res_8_12_good_filttab);
  // The mirror row counts from the other end of the table: with three phases, phase 0 pairs with
  // row 3 - 1 - 0 = 2, at 16 taps a row.
  EXPECT_EQ(s->mirror_row, RES_g_res_8_12_good_filttab + 2 * 16);
  std::vector<int16_t> in(160, 1000), out(242);
  const FrameParams p160{160, 8000, 12000, 1};
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &p160), 240);
  // 240 outputs advance 240 * 2 = 480 thirds of an input, which is exactly the 160 inputs given,
  // so nothing is left over.
  EXPECT_EQ(s->phase, 0);
  EXPECT_EQ(s->in_pos, 0);
  RES_new_resampler_free(s);

  s = RES_new_resampler_create(8000, 12000, 1, 16, 0);
  const FrameParams p1{1, 8000, 12000, 1};
  // Outputs fall at input positions 0 and 2/3; the next would be at 4/3, beyond the single input.
  // The state therefore waits at phase 1, the 1/3 past the consumed sample.
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &p1), 2);
  EXPECT_EQ(s->phase, 1);
  EXPECT_EQ(s->phase_row, RES_g_res_8_12_good_filttab + 1 * 16);
  EXPECT_EQ(s->mirror_row, RES_g_res_8_12_good_filttab + 1 * 16);  // entry 2 names mirror 1
  RES_new_resampler_free(s);
}

TEST(PolyphaseProcess, BlocksOf441From44100To48000GiveTheirShare) {
  for (int ch : {1, 2}) {
    NewResamplerState* s = RES_new_resampler_create(44100, 48000, ch, 16, 0);
    ASSERT_NE(s, nullptr);
    // Both sizes are multiples of 147, the inputs of one period: 441 gives 480 outputs and 882
    // gives 960. The phase returns to 0 after each block, which is why all five blocks must give
    // the same count.
    const int32_t n = ch == 1 ? 441 : 882;  // stereo blocks must be even
    auto in = res_test::random_samples(static_cast<size_t>(n * ch), 7);
    // The bound is in frames, so it is multiplied by the channel count to size an interleaved
    // buffer.
    std::vector<int16_t> out(static_cast<size_t>(RES_new_resampler_get_max_output_num(s, n) * ch));
    const FrameParams p{n, 44100, 48000, 1};
    for (int b = 0; b < 5; ++b) {
      EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &p), n * 160 / 147);
    }
    RES_new_resampler_free(s);
  }
}

TEST(PolyphaseProcess, EmptyBlockChangesNothingAndFullStereoBlockFits) {
  NewResamplerState* s = RES_new_resampler_create(8000, 12000, 2, 16, 0);
  ASSERT_NE(s, nullptr);
  // 4096 samples are 2048 stereo frames, the largest block accepted, and give 2048 * 3 / 2 = 3072
  // output frames.
  auto in = res_test::random_samples(4096, 3);
  std::vector<int16_t> out(2 * 3074);
  const FrameParams p2048{2048, 8000, 12000, 1};
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &p2048), 3072);
  // The copy spans the 64 history values as well as the block area, so a history move made for an
  // empty block would show up.
  std::vector<int16_t> before(s->work_buf, s->work_buf + 4096 + 64);
  const int32_t phase = s->phase;
  const FrameParams p0{0, 8000, 12000, 1};
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &p0), 0);
  EXPECT_EQ(std::vector<int16_t>(s->work_buf, s->work_buf + 4096 + 64), before);
  EXPECT_EQ(s->phase, phase);
  RES_new_resampler_free(s);
}

// Sum of the two rows an output at `phase` uses.
int32_t row_pair_sum(const NewResamplerState* s, int32_t phase) {
  int32_t sum = 0;
  for (int j = 0; j < s->taps; ++j) {
    // The past side uses row `phase` and the future side the row mirrored from the table's end.
    // With six phases, phase 1 adds rows 1 and 4.
    sum += s->filttab[phase * s->taps + j] + s->filttab[(s->up_factor - 1 - phase) * s->taps + j];
  }
  return sum;
}

TEST(PolyphaseProcess, ConstantInputSettlesJustBelowItself) {
  NewResamplerState* s = RES_new_resampler_create(8000, 48000, 1, 16, 0);
  ASSERT_NE(s, nullptr);
  const int16_t c = 20000;
  std::vector<int16_t> in(320, c), out(2000);
  const FrameParams p{320, 8000, 48000, 1};
  const int32_t got = RES_new_resampler_process_frame(s, in.data(), out.data(), &p);
  // Guards the loop below, which would otherwise check nothing if too few outputs came back.
  ASSERT_GT(got, 200);
  // Output k lies at phase k mod 6; from output 186 on, both sides read input.
  for (int32_t k = 200; k < got; ++k) {
    const int32_t sum = row_pair_sum(s, k % 6);
    EXPECT_LT(sum, 32768);
    // Weights are in units of 1/32768 and 16384 rounds to nearest. A sum of 32767 gives (20000 *
    // 32767 + 16384) >> 15 = 19999, so even one missing unit keeps the output below the input. The
    // product stays under 2^31 because the sum is below 32768.
    EXPECT_EQ(out[static_cast<size_t>(k)], (c * sum + 16384) >> 15) << k;
    EXPECT_LT(out[static_cast<size_t>(k)], c);
  }
  RES_new_resampler_free(s);
}

// A full-scale square wave overshoots; every format saturates instead of
// wrapping (the model checks the values, these checks that saturation was
// reached at all).
TEST(PolyphaseProcess, OvershootSaturatesInEveryFormat) {
  struct Case {
    int channels;
    FormatCase fmt;
    // Mono results are clamped at their own width, so 18 bits end at 0x1FFFF and 16-bit input at
    // 32767 even with wide output. Wide stereo fills the 32-bit scale with a zero low byte, so its
    // top is 0x7FFFFF00, while INT32_MIN already has that byte clear.
    int64_t pos, neg;
  } cases[] = {
      {1, {16, 0}, 32767, -32768},
      {2, {16, 0}, 32767, -32768},
      {1, {16, 1}, 32767, -32768},
      {1, {18, 0}, 0x1FFFF, static_cast<int32_t>(0xFFFE0000u)},
      {1, {20, 0}, 0x7FFFF, static_cast<int32_t>(0xFFF80000u)},
      {1, {24, 0}, 0x7FFFFF, static_cast<int32_t>(0xFF800000u)},
      {2, {16, 1}, 0x7FFFFF00, INT32_MIN},
      {2, {24, 0}, 0x7FFFFF00, INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "x" << c.channels << " bits " << c.fmt.bit_width
                                    << " wide_out " << c.fmt.wide_out);
    NewResamplerState* s =
        RES_new_resampler_create(8000, 12000, c.channels, c.fmt.bit_width, c.fmt.wide_out);
    ASSERT_NE(s, nullptr);
    // Input wider than 16 bits is driven over the whole 32-bit range, whatever its nominal width.
    const int64_t hi = c.fmt.bit_width == 16 ? 32767 : INT32_MAX;
    const int64_t lo = c.fmt.bit_width == 16 ? -32768 : INT32_MIN;
    std::vector<int64_t> raw;
    for (int k = 0; k < 400; ++k) {
      for (int ch = 0; ch < c.channels; ++ch) {
        // Four frames high, then four low: k = 0 to 3 give hi, 4 to 7 give lo. Both channels carry
        // the same wave.
        raw.push_back((k / 4) % 2 == 0 ? hi : lo);
      }
    }
    const auto got = poly_test::run_engine(s, raw, c.channels, c.fmt.bit_width, c.fmt.wide_out,
                                           {200, 200}, true, 8000, 12000);
    const auto want = poly_test::model_outputs(
        poly_test::filter_stream(raw, c.channels, c.fmt.bit_width, c.fmt.wide_out), config_of(s),
        poly_test::format_for(c.channels, c.fmt.bit_width, c.fmt.wide_out), 0, 0);
    EXPECT_EQ(got.out, want);
    int pos = 0, neg = 0;
    for (int64_t v : got.out) {
      // Exact hits on the limits are counted; a wrapped or differently scaled result would not
      // land on them in both directions.
      pos += v == c.pos;
      neg += v == c.neg;
    }
    EXPECT_GT(pos, 0);
    EXPECT_GT(neg, 0);
    RES_new_resampler_free(s);
  }
}

// Wide mono output keeps the 16-bit numeric value in a 32-bit slot, unlike wide stereo, which is
// scaled up.
TEST(PolyphaseProcess, WideMonoGivesThe16BitValuesFor16BitInput) {
  for (int32_t out_rate : {12000, 24000, 48000}) {
    NewResamplerState* narrow = RES_new_resampler_create(8000, out_rate, 1, 16, 0);
    NewResamplerState* wide = RES_new_resampler_create(8000, out_rate, 1, 16, 1);
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    auto in = res_test::random_samples(1000, 11);
    const auto room = static_cast<size_t>(RES_new_resampler_get_max_output_num(narrow, 1000));
    std::vector<int16_t> o16(room);
    std::vector<int32_t> o32(room);
    const FrameParams p{1000, 8000, out_rate, 1};
    const int32_t n16 = RES_new_resampler_process_frame(narrow, in.data(), o16.data(), &p);
    const int32_t n32 = RES_new_resampler_process_frame(wide, in.data(), o32.data(), &p);
    // Equal counts must hold before the loop, since it indexes both outputs by the narrow count.
    ASSERT_EQ(n16, n32);
    for (int32_t k = 0; k < n16; ++k) {
      ASSERT_EQ(o32[static_cast<size_t>(k)], o16[static_cast<size_t>(k)]) << k;
    }
    RES_new_resampler_free(narrow);
    RES_new_resampler_free(wide);
  }
}

TEST(PolyphaseProcess, StereoWideHoldsValueAtFullScaleWithLowByteZero) {
  NewResamplerState* s = RES_new_resampler_create(16000, 48000, 2, 16, 1);
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> in;
  for (int k = 0; k < 400; ++k) {
    in.push_back(12000);
    in.push_back(-7000);
  }
  std::vector<int32_t> out(2 * 1210);
  const FrameParams p{400, 16000, 48000, 1};
  const int32_t got = RES_new_resampler_process_frame(s, in.data(), out.data(), &p);
  ASSERT_GT(got, 1000);
  for (int32_t k = 0; k < got * 2; ++k) {
    // Checked from the first output, because the zero low byte does not depend on the filter
    // having settled.
    EXPECT_EQ(out[static_cast<size_t>(k)] & 0xFF, 0) << k;
  }
  // The first 200 frames are skipped while the zero history still weighs on the result.
  for (int32_t k = 200; k < got; ++k) {
    const int64_t l = out[static_cast<size_t>(2 * k)];
    const int64_t r = out[static_cast<size_t>(2 * k + 1)];
    EXPECT_LT(l, 12000LL * 65536);
    // The settled gain is slightly below one, so the value lies between 99.8% and 100% of 12000 *
    // 65536 = 786432000, that is above 784859136. For the negative channel the comparisons swap
    // direction.
    EXPECT_GT(l, 12000LL * 65536 * 998 / 1000);
    EXPECT_GT(r, -7000LL * 65536);
    EXPECT_LT(r, -7000LL * 65536 * 998 / 1000);
  }
  RES_new_resampler_free(s);
}

TEST(PolyphaseProcess, PlanarStereoEqualsInterleaved) {
  for (const FormatCase& fmt : kFormats) {
    NewResamplerState* a = RES_new_resampler_create(44100, 48000, 2, fmt.bit_width, fmt.wide_out);
    NewResamplerState* b = RES_new_resampler_create(44100, 48000, 2, fmt.bit_width, fmt.wide_out);
    std::mt19937 gen(5);
    const auto raw = poly_test::random_raw(2 * 5000, fmt.bit_width, gen);
    // One list of block sizes serves both runs, so the layout is the sole difference between them.
    const auto blocks = poly_test::random_blocks(5000, 2, gen);
    const auto inter =
        poly_test::run_engine(a, raw, 2, fmt.bit_width, fmt.wide_out, blocks, true, 44100, 48000);
    const auto planar =
        poly_test::run_engine(b, raw, 2, fmt.bit_width, fmt.wide_out, blocks, false, 44100, 48000);
    // Two empty results would compare equal, so this makes the next check meaningful.
    EXPECT_FALSE(inter.out.empty());
    EXPECT_EQ(inter.out, planar.out) << fmt.bit_width << "/" << fmt.wide_out;
    RES_new_resampler_free(a);
    RES_new_resampler_free(b);
  }
}

TEST(PolyphaseProcess, ChecksComeInOrderWithoutMessages) {
  NewResamplerState* mono = RES_new_resampler_create(8000, 12000, 1, 16, 0);
  NewResamplerState* stereo = RES_new_resampler_create(8000, 12000, 2, 16, 0);
  ASSERT_NE(mono, nullptr);
  ASSERT_NE(stereo, nullptr);
  std::vector<int16_t> in(8192), out(8192);
  struct Case {
    NewResamplerState* s;
    // Each flag tells whether that pointer is passed or replaced by null. Several cases break two
    // things at once, and the expected code shows which check comes first.
    bool params, in, out;
    int32_t n;
    int32_t want;
  } cases[] = {
      {nullptr, true, true, true, 10, RES_ERR_NULL_HANDLE},
      {nullptr, false, false, false, 5000, RES_ERR_NULL_HANDLE},
      {mono, false, true, true, 10, RES_ERR_NULL_POINTER},
      {mono, true, false, false, 5000, RES_ERR_NULL_BUFFER},     // input before the count
      {mono, true, true, false, 2049, RES_ERR_INVALID_SAMPLES},  // count before output
      {mono, true, true, true, -1, RES_ERR_INVALID_SAMPLES},
      {stereo, true, true, false, 161, RES_ERR_INVALID_SAMPLES},  // odd before output
      {mono, true, true, true, 161, 242},
      {stereo, true, true, false, 160, RES_ERR_NULL_BUFFER},
      {stereo, true, true, true, 2048, 3072},
  };
  // The cases share two states and depend on their order. A refused call must not move the phase:
  // mono still starts at 0 when it gets 161 frames, and 161 * 3 / 2 = 241.5 rounds up to 242.
  for (const auto& c : cases) {
    res_test::StderrCapture err;
    const FrameParams p{c.n, 8000, 12000, 1};
    EXPECT_EQ(
        RES_new_resampler_process_frame(c.s, c.in ? in.data() : nullptr,
                                        c.out ? out.data() : nullptr, c.params ? &p : nullptr),
        c.want)
        << c.n;
    EXPECT_EQ(err.text(), "");
  }
  // Fields a direct caller could have broken: channels before bit width, and
  // a failing output bound as RES_ERR_PROCESS_FAIL.
  NewResamplerState saved = *mono;
  // The saved copy shares its buffers with the live state, so it is only written back and must not
  // be freed as a state of its own.
  const FrameParams p{10, 8000, 12000, 1};
  // Both fields are wrong together, so the returned code proves that channels are checked first.
  mono->channels = 3;
  mono->bit_width = 17;
  EXPECT_EQ(RES_new_resampler_process_frame(mono, in.data(), out.data(), &p),
            RES_ERR_INVALID_CHANNELS);
  // With channels valid again, the bit width still set to 17 is what the next call reports.
  mono->channels = 1;
  EXPECT_EQ(RES_new_resampler_process_frame(mono, in.data(), out.data(), &p),
            RES_ERR_INVALID_BIT_WIDTH);
  *mono = saved;
  // The record below carries the same zero rate, so it asks for no reconfiguration and the call
  // goes on to the output bound, which fails on that rate.
  mono->in_rate = 0;
  const FrameParams p0{10, 0, 12000, 1};
  EXPECT_EQ(RES_new_resampler_process_frame(mono, in.data(), out.data(), &p0),
            RES_ERR_PROCESS_FAIL);
  *mono = saved;
  RES_new_resampler_free(mono);
  RES_new_resampler_free(stereo);
}

// A failed move makes the block return 0 and print one message naming the kernel. The cases also
// show that wide output sends 16-bit stereo input to the 24-bit kernel.
TEST(PolyphaseProcess, FailedHistoryMoveIsReportedByEachKernel) {
  struct Case {
    int channels;
    FormatCase fmt;
    const char* line;
  } cases[] = {
      {1,
       {16, 0},
       "[Func]:RES_resampler_mono_process16 [Line]:1162 [Info]:memmove_s fail, ret:0x22\n"},
      {2,
       {16, 0},
       "[Func]:RES_resampler_stereo_process16 [Line]:1073 [Info]:memmove_s fail, ret:0x22\n"},
      {1,
       {24, 0},
       "[Func]:RES_resampler_mono_process24 [Line]:1451 [Info]:memmove_s fail, ret:0x22\n"},
      {2,
       {16, 1},
       "[Func]:RES_resampler_stereo_process24 [Line]:1314 [Info]:memmove_s fail, ret:0x22\n"},
  };
  for (const auto& c : cases) {
    NewResamplerState* s =
        RES_new_resampler_create(8000, 12000, c.channels, c.fmt.bit_width, c.fmt.wide_out);
    ASSERT_NE(s, nullptr);
    // 32-bit elements leave enough room for either sample width: 100 frames in and 150 out, for up
    // to two channels. Values do not matter here, as only counts and messages are checked.
    std::vector<int32_t> in(400, 1000), out(800);
    const FrameParams p{100, 8000, 12000, 1};
    res_test::StderrCapture err;
    // 0x22 is the code the forced failure returns, and it reappears as `ret` in the message.
    res::testing::inject_mem_failure(0, 0x22);
    EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &p), 0);
    // The injection is switched off before the next block, which has to succeed on the same state.
    res::testing::inject_mem_failure(-1, 0);
    EXPECT_EQ(err.text(), c.line);
    // The next block converts again.
    EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &p), 150);
    RES_new_resampler_free(s);
  }
}

}  // namespace
