// SPDX-License-Identifier: MIT
// Every instruction-set form of the 16-bit polyphase kernels gives exactly the
// values of the scalar reference.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/res_cpu.h"
#include "mulo_res_polyphase.h"
#include "polyphase/poly_forms.h"
#include "polyphase/poly_record.h"
#include "support/poly_form_stream.h"
#include "support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;

struct Pair {
  int32_t in_rate, out_rate;
  bool reconfigure_48;  // then reconfigure to 48000/48000 (8-tap rows)
};

// Runs blocks through a 16-bit converter of the given form, with input and
// output shifted by `offset` values to test unaligned buffers.
Samples run(res::KernelForm form, const Pair& pair, int ch, const Samples& in,
            const std::vector<int>& blocks, int offset) {
  res_test::KernelFormGuard guard(form);
  NewResamplerState* s = RES_new_resampler_create(pair.in_rate, pair.out_rate, ch, 16, 0);
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(s->use_linear, 0);
  EXPECT_EQ(s->kernel_form, form);
  if (pair.reconfigure_48) {
    EXPECT_EQ(RES_resample_config(s, 48000, 48000), 0);
  }
  Samples inbuf(2048 * 2 + 8), outbuf(2048 * 6 * 2 + 16), result;
  size_t pos = 0;
  for (int n : blocks) {
    std::copy(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos) + n * ch,
              inbuf.begin() + offset);
    const FrameParams params{n, s->in_rate, s->out_rate, 1};
    const int32_t r =
        RES_new_resampler_process_frame(s, inbuf.data() + offset, outbuf.data() + offset, &params);
    EXPECT_GE(r, 0);
    result.insert(result.end(), outbuf.begin() + offset, outbuf.begin() + offset + r * ch);
    result.push_back(static_cast<int16_t>(r));
    pos += static_cast<size_t>(n * ch);
  }
  result.push_back(static_cast<int16_t>(s->phase));
  RES_new_resampler_free(s);
  return result;
}

TEST(PolyphaseForms, EqualTheScalarReference) {
  const std::vector<res::KernelForm> forms = res_test::simd_forms();
  ASSERT_FALSE(forms.empty()) << "no SIMD form in this build";
  const Pair pairs[] = {{8000, 12000, false},  {8000, 24000, false},  {8000, 16000, false},
                        {8000, 32000, false},  {8000, 48000, false},  {12000, 16000, false},
                        {12000, 32000, false}, {32000, 44100, false}, {44100, 48000, false},
                        {8000, 12000, true}};
  std::mt19937 gen(77);
  for (const Pair& pair : pairs) {
    for (int ch : {1, 2}) {
      std::vector<int> blocks = {0, 2, 2048, 4, 6, 8, 10, 14, 16, 18, 30, 32, 34};
      std::uniform_int_distribution<int> len(0, 1024);
      for (int i = 0; i < 6; ++i) {
        blocks.push_back(len(gen) * 2);
      }
      if (ch == 1) {
        blocks.insert(blocks.end(), {1, 3, 5, 7, 9, 15, 17, 2047});
      }
      int total = 0;
      for (int n : blocks) {
        total += n;
      }
      for (int kind = 0; kind < 3; ++kind) {
        const Samples in = res_test::form_test_input(kind, static_cast<size_t>(total * ch),
                                                     static_cast<uint32_t>(pair.out_rate + ch), 5);
        const Samples ref = run(res::kFormScalar, pair, ch, in, blocks, 0);
        for (res::KernelForm f : forms) {
          for (int offset : {0, 1}) {
            EXPECT_EQ(run(f, pair, ch, in, blocks, offset), ref)
                << res::form_name(f) << " " << pair.in_rate << "->" << pair.out_rate
                << (pair.reconfigure_48 ? " (48000/48000 row)" : "") << " channels " << ch
                << " input " << kind << " offset " << offset;
          }
        }
      }
    }
  }
}

TEST(PolyphaseForms, ConvertersTakeTheBestFormOfTheTarget) {
  NewResamplerState* s = RES_new_resampler_create(44100, 48000, 2, 16, 0);
#if defined(__arm__) || defined(__aarch64__)
  EXPECT_EQ(s->kernel_form, res::kFormNeon);
#elif defined(__x86_64__)
  EXPECT_EQ(s->kernel_form, res::form_available(res::kFormAvx2) ? res::kFormAvx2 : res::kFormSse2);
#endif
  RES_new_resampler_free(s);
}

}  // namespace

namespace {

// Every built-in phase-step table follows next = (phase + M) mod L, so the
// vector forms may compute the next phase; a table that does not is walked
// entry by entry, with the same outputs either way.
TEST(PolyphaseForms, PhaseStepsFollowTheRuleOrAreReadFromTheTable) {
  const int32_t pairs[][2] = {{8000, 12000},  {8000, 24000},  {12000, 16000}, {12000, 32000},
                              {32000, 44100}, {44100, 48000}, {16000, 24000}, {32000, 48000}};
  for (const auto& pr : pairs) {
    for (int ch : {1, 2}) {
      NewResamplerState* a = RES_new_resampler_create(pr[0], pr[1], ch, 16, 0);
      NewResamplerState* b = RES_new_resampler_create(pr[0], pr[1], ch, 16, 0);
      ASSERT_EQ(a->use_linear, 0);
      EXPECT_EQ(a->steps_follow_rule, 1) << pr[0] << "->" << pr[1];
      b->steps_follow_rule = 0;  // walk the table itself
      const Samples in = res_test::random_samples(2 * 3000, static_cast<uint32_t>(pr[1]));
      Samples oa(2 * 6200), ob(2 * 6200);
      size_t pos = 0;
      for (int n : {2048, 2, 100, 850}) {
        const FrameParams params{n, pr[0], pr[1], 1};
        const int32_t ra = RES_new_resampler_process_frame(a, in.data() + pos, oa.data(), &params);
        const int32_t rb = RES_new_resampler_process_frame(b, in.data() + pos, ob.data(), &params);
        ASSERT_EQ(ra, rb);
        EXPECT_TRUE(std::equal(oa.begin(), oa.begin() + ra * ch, ob.begin()));
        EXPECT_EQ(a->phase, b->phase);
        pos += static_cast<size_t>(n * ch);
      }
      RES_new_resampler_free(a);
      RES_new_resampler_free(b);
    }
  }
  // A table that leaves the rule is recognised, and reading it stops there.
  const uint32_t odd[3] = {1u << 20, 2u << 20, 0u << 20};  // 0 -> 1 -> 2: not (phase + 2) mod 3
  EXPECT_FALSE(res::steps_follow_rule(odd, 3, 2));
  const uint32_t rule[3] = {2u << 20, 0u << 20, 1u << 20};  // 0 -> 2 -> 1 -> 0
  EXPECT_TRUE(res::steps_follow_rule(rule, 3, 2));
  EXPECT_FALSE(res::steps_follow_rule(rule, 3, 1));
  EXPECT_FALSE(res::steps_follow_rule(nullptr, 3, 2));
}

}  // namespace

namespace {

// Converters with a per-period schedule run it from wherever the stream
// left the period (ragged blocks), through flushes and reconfigurations onto
// other tables, and hand the rest of each block to the walk, with the walk's
// outputs and state throughout.
TEST(PolyphaseForms, ScheduleFormsTakeOverAtAnyPointOfThePeriod) {
  struct Case {
    int32_t in_rate, out_rate;
    int32_t other_in, other_out;  // a table to move to mid-stream
  };
  const Case cases[] = {{44100, 48000, 32000, 44100}, {32000, 44100, 44100, 48000},
                        {12000, 16000, 12000, 32000}, {12000, 32000, 8000, 48000},
                        {8000, 12000, 44100, 48000},  {16000, 48000, 12000, 16000}};
  std::mt19937 gen(13);
  for (const Case& c : cases) {
    for (int ch : {1, 2}) {
      // Stereo blocks have an even number of frames.
      const int unit = ch == 2 ? 2 : 1;
      std::vector<poly_test::StreamStep> steps;
      for (int n : {1, 2, 3, 5, 7, 8, 9, 13, 16, 17}) {
        steps.push_back({n * unit});
      }
      steps.push_back({2048});
      std::uniform_int_distribution<int> len(1, 1024);
      for (int i = 0; i < 4; ++i) {
        steps.push_back({len(gen) * 2});
      }
      steps.push_back({2048 - unit});
      steps.push_back(poly_test::flush_step());
      steps.push_back({6});
      steps.push_back({2048});
      steps.push_back(poly_test::config_step(c.other_in, c.other_out));
      steps.push_back({34});
      steps.push_back({2048});
      steps.push_back(poly_test::config_step(48000, 48000));
      steps.push_back({500});
      steps.push_back(poly_test::config_step(c.in_rate, c.out_rate));
      steps.push_back({2048});
      steps.push_back({2 * unit});
      poly_test::expect_forms_equal_scalar(c.in_rate, c.out_rate, ch, steps);
    }
  }
}

}  // namespace
