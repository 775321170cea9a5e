// SPDX-License-Identifier: MIT
// Polyphase states that wrap a linear-interpolation converter: what creation
// makes, hand-over of every operation, and the layouts a direct caller gets
// (planar stereo input, 32-bit output with wide_out), which match the
// table-driven path of the same format.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "linear/linear_src_state.h"
#include "mulo_res_linear.h"
#include "mulo_res_polyphase.h"
#include "polyphase/poly_ext_lib.h"
#include "polyphase/poly_record.h"
#include "polyphase_reference.h"
#include "support/test_support.h"

namespace {

// Checks the delegating state from two sides: by reading its fields right after creation, and by
// running equal input through two converters whose outputs must agree. The reference is either a
// linear converter driven directly or a second delegating state that differs in one setting.
// Converters keep their stream position between blocks, so the two sides of a comparison need
// separate, freshly made states fed the same block split. Inputs come from fixed seeds, which
// makes a failure repeatable.
TEST(PolyphaseDelegate, CreateWrapsALinearConverterForPairsTheTablesCannotServe) {
  // The rows fall on both sides of the limits: 10 channels are accepted and 11 refused, while zero
  // channels, a zero rate and 192001 Hz give no state. 8000 -> 12000 has a table for 16-bit mono
  // and stereo, so in its rows the channel count or the bit width forces the linear path, not the
  // rate pair.
  struct Case {
    int32_t in_rate, out_rate, channels, bit_width;
    bool made;
  } cases[] = {
      {48000, 44100, 1, 16, true}, {16000, 8000, 2, 24, true},   {64000, 8000, 1, 16, true},
      {48000, 48000, 2, 16, true}, {8000, 12000, 3, 16, true},   {8000, 12000, 10, 16, true},
      {8000, 12000, 1, 17, true},  {8000, 12000, 11, 16, false}, {8000, 12000, 0, 16, false},
      {0, 8000, 1, 16, false},     {8000, 192001, 1, 16, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in_rate << " -> " << c.out_rate << " x" << c.channels
                                    << " bits " << c.bit_width);
    res_test::StderrCapture quiet;  // rising pairs look for the library and a row first
    NewResamplerState* s =
        RES_new_resampler_create(c.in_rate, c.out_rate, c.channels, c.bit_width, 0);
    if (!c.made) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->use_linear, 1);
    EXPECT_EQ(s->engine_kind, 0);
    // The outer record keeps zeros for rates and channels, and the real format lives in
    // linear_src. Code that reads these fields must look at use_linear first.
    EXPECT_EQ(s->in_rate, 0);
    EXPECT_EQ(s->out_rate, 0);
    EXPECT_EQ(s->channels, 0);
    EXPECT_EQ(s->work_buf, nullptr);
    EXPECT_EQ(s->wide_buf, nullptr);
    ASSERT_NE(s->linear_src, nullptr);
    EXPECT_EQ(s->linear_src->in_rate, c.in_rate);
    EXPECT_EQ(s->linear_src->out_rate, c.out_rate);
    EXPECT_EQ(s->linear_src->channels, c.channels);
    EXPECT_EQ(s->linear_src->bit_width, c.bit_width);
    EXPECT_EQ(s->ext_ref, 0);
    RES_new_resampler_free(s);
  }
  // Rising pairs may open the library during creation, so this also proves that neither a
  // delegating nor a refused create leaves a reference behind.
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 0);
}

TEST(PolyphaseDelegate, OperationsAreHandedToTheLinearConverter) {
  NewResamplerState* s = RES_new_resampler_create(48000, 44100, 2, 16, 0);
  ASSERT_NE(s, nullptr);
  // 160 * 44100 / 48000 is exactly 147, and the bound is one frame more.
  EXPECT_EQ(RES_new_resampler_get_max_output_num(s, 160), 148);
  EXPECT_EQ(RES_new_resampler_get_max_output_num(s, 161),
            RES_linear_src_get_max_output_num(s->linear_src, 161));
  EXPECT_EQ(RES_new_resampler_check(s, 48000, 44100, 2, 16), 0);
  // Only the channel count differs here, and that is enough for the mismatch result 1.
  EXPECT_EQ(RES_new_resampler_check(s, 48000, 44100, 1, 16), 1);
  EXPECT_EQ(RES_resample_config(s, 8000, 12000), -1);  // no tables to move to
  EXPECT_EQ(s->use_linear, 1);
  EXPECT_EQ(s->in_rate, 0);

  LinearSrcState* direct = nullptr;
  // The linear create takes bit width before channels, the reverse of the polyphase create above.
  RES_linear_src_create(&direct, 48000, 44100, 16, 2);
  ASSERT_NE(direct, nullptr);
  const auto in = res_test::random_samples(2 * 480, 21);
  // 480 frames give about 441, so 450 are enough. Both vectors start zeroed, so comparing them
  // whole also shows that the two calls wrote the same extent.
  std::vector<int16_t> a(2 * 450), b(2 * 450);
  // The frame record's rates are not looked at.
  const FrameParams p{480, 8000, 12000, 1};
  const int32_t na = RES_new_resampler_process_frame(s, in.data(), a.data(), &p);
  const int32_t nb = RES_linear_src_process_frame(direct, in.data(), b.data(), 480);
  EXPECT_EQ(na, nb);
  EXPECT_EQ(a, b);
  // Flush leaves the converter's stream alone.
  const int32_t phase = s->linear_src->phase_acc;
  RES_new_resample_flush(s);
  EXPECT_EQ(s->linear_src->phase_acc, phase);
  RES_linear_src_destroy(direct);
  RES_new_resampler_free(s);
}

TEST(PolyphaseDelegate, EmptyPointersAndOversizedPlanarBlocksAreRefused) {
  NewResamplerState* s = RES_new_resampler_create(48000, 44100, 2, 16, 0);
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> in(2 * 4100), out(2 * 4100);
  const FrameParams p{100, 48000, 44100, 1};
  // A missing sample buffer and a missing frame record give different error codes.
  EXPECT_EQ(RES_new_resampler_process_frame(s, nullptr, out.data(), &p), RES_ERR_NULL_BUFFER);
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), nullptr, &p), RES_ERR_NULL_BUFFER);
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), nullptr),
            RES_ERR_NULL_POINTER);
  // Planar blocks are interleaved in a buffer of 2048 frames.
  const FrameParams big{2049, 48000, 44100, 0};
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &big),
            RES_ERR_INVALID_SAMPLES);
  // 2048 frames is the largest planar block accepted, one below the refused size.
  const FrameParams full{2048, 48000, 44100, 0};
  EXPECT_GT(RES_new_resampler_process_frame(s, in.data(), out.data(), &full), 0);
  // An empty block is valid and returns 0 frames, not an error.
  const FrameParams none{0, 48000, 44100, 0};
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &none), 0);
  RES_new_resampler_free(s);
}

TEST(PolyphaseDelegate, PlanarStereoEqualsInterleaved) {
  for (int bit_width : {16, 24}) {
    NewResamplerState* a = RES_new_resampler_create(44100, 8000, 2, bit_width, 0);
    NewResamplerState* b = RES_new_resampler_create(44100, 8000, 2, bit_width, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Without this the test could pass on a table-driven pair and say nothing about delegation.
    ASSERT_EQ(a->use_linear, 1);
    std::mt19937 gen(8);
    const auto raw = poly_test::random_raw(2 * 6000, bit_width, gen);
    const auto blocks = poly_test::random_blocks(6000, 2, gen);
    const auto inter = poly_test::run_engine(a, raw, 2, bit_width, 0, blocks, true, 44100, 8000);
    const auto planar = poly_test::run_engine(b, raw, 2, bit_width, 0, blocks, false, 44100, 8000);
    EXPECT_TRUE(inter.within_bound && planar.within_bound);
    // 6000 frames at 8000/44100 give about 1088, or 2176 stereo values, so the equality below
    // cannot hold merely because both outputs are empty or short.
    EXPECT_GT(inter.out.size(), 2000u);
    EXPECT_EQ(inter.out, planar.out) << bit_width;
    RES_new_resampler_free(a);
    RES_new_resampler_free(b);
  }
}

// With bit width 16 and wide_out set the caller gets 32-bit words in the
// form the wide kernels give for 16-bit samples: sign-extended in mono, at
// full scale 2^31 (low byte zero) in stereo.
TEST(PolyphaseDelegate, WideOutGivesThirtyTwoBitWords) {
  for (int channels : {1, 2}) {
    for (bool interleaved : {true, false}) {
      // With one channel the two layouts are the same, so the planar pass would repeat the first.
      if (channels == 1 && !interleaved) {
        continue;
      }
      NewResamplerState* narrow = RES_new_resampler_create(48000, 44100, channels, 16, 0);
      NewResamplerState* wide = RES_new_resampler_create(48000, 44100, channels, 16, 1);
      ASSERT_NE(narrow, nullptr);
      ASSERT_NE(wide, nullptr);
      ASSERT_EQ(wide->use_linear, 1);
      std::mt19937 gen(31);
      const auto raw = poly_test::random_raw(channels * 5000, 16, gen);
      const auto blocks = poly_test::random_blocks(5000, channels, gen);
      // The narrow reference runs interleaved even when the wide state gets planar input, so the
      // planar pass checks layout and widening together.
      const auto a =
          poly_test::run_engine(narrow, raw, channels, 16, 0, blocks, true, 48000, 44100);
      const auto b =
          poly_test::run_engine(wide, raw, channels, 16, 1, blocks, interleaved, 48000, 44100);
      ASSERT_TRUE(a.within_bound && b.within_bound);
      ASSERT_EQ(a.out.size(), b.out.size());
      ASSERT_GT(a.out.size(), 1000u);
      for (size_t i = 0; i < a.out.size(); ++i) {
        // A 16-bit result of -3 must stay -3 in mono and become -3 * 65536 = -196608 in stereo.
        ASSERT_EQ(b.out[i], channels == 1 ? a.out[i] : a.out[i] * 65536) << i;
      }
      RES_new_resampler_free(narrow);
      RES_new_resampler_free(wide);
    }
  }
}

}  // namespace
