// SPDX-License-Identifier: MIT
// The scheduled loops of the linear-interpolation converter (scalar and every
// vector form) give exactly the values, counts and state of the frame-by-frame
// loop, on every block-length class, through rate changes and on buffers off
// their natural alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/res_cpu.h"
#include "linear/linear_schedule.h"
#include "linear/linear_src_state.h"
#include "mulo_res_linear.h"
#include "support/test_support.h"

namespace {

struct Pair {
  int32_t in_rate;
  int32_t out_rate;
};

// Falling pairs of the benchmarks, rising ones, a one-output period, the
// longest periods that still get a schedule and ones that do not.
const Pair kPairs[] = {{48000, 44100}, {48000, 16000}, {44100, 16000}, {44100, 48000},
                       {192000, 8000}, {8000, 192000}, {8000, 11025},  {11025, 16000},
                       {96000, 44100}, {44100, 44099}, {8000, 191999}, {37000, 8000}};

// Every length class modulo 8 and 16, both sides of a pass, the largest block
// and empty ones.
const std::vector<int32_t> kBlocks = {1,  2,  3,  4,  5,  6,   7,  8,   9,   15,  16,   17,   0,
                                      31, 33, 63, 64, 65, 100, 47, 147, 160, 441, 2048, 2047, 1};

int32_t total_frames() {
  int32_t t = 0;
  for (int32_t n : kBlocks) t += n;
  return t;
}

// Samples as the converter's width stores them: 16-bit values, or 32-bit
// words spread over the whole range.
std::vector<int32_t> make_input(int kind, int32_t width, std::size_t count, uint32_t seed) {
  std::vector<int32_t> v(count);
  if (width == 16) {
    const std::vector<int16_t> s = res_test::form_test_input(kind, count, seed, 5);
    for (std::size_t i = 0; i < count; ++i) v[i] = s[i];
  } else {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (auto& x : v) x = kind == 2 ? (any(gen) < 0 ? INT32_MIN : INT32_MAX) : any(gen);
  }
  return v;
}

// One event of a stream: a block, or a reconfiguration before it.
struct Step {
  int32_t frames;
  Pair change;  // {0, 0}: none
};

// Output values, the count of every block and the state after it.
struct Trace {
  std::vector<int32_t> values;
  std::vector<int32_t> state;
};

// Runs the stream; `offset` shifts input and output by that many samples.
// scheduled false takes the frame-by-frame loop on the same converter kind.
Trace run(LinearSrcState* s, bool scheduled, const std::vector<int32_t>& in,
          const std::vector<Step>& steps, int32_t offset) {
  const int32_t ch = s->channels;
  const bool narrow = s->bit_width == 16;
  const std::size_t elem = narrow ? 2 : 4;
  Trace t;
  std::size_t pos = 0;
  for (const Step& st : steps) {
    if (st.change.in_rate != 0) {
      RES_linear_src_update_change(s, st.change.in_rate, st.change.out_rate, s->bit_width, ch);
    }
    const int32_t n = st.frames;
    const int32_t bound = RES_linear_src_get_max_output_num(s, n);
    // The input ends exactly at the block, so that a sanitizer sees any
    // read past it.
    std::vector<unsigned char> inbuf(static_cast<std::size_t>(offset + n * ch) * elem);
    std::vector<unsigned char> outbuf((static_cast<std::size_t>(bound * ch) + 8) * elem, 0xA5);
    for (int32_t i = 0; i < n * ch; ++i) {
      const int32_t x = in[(pos + static_cast<std::size_t>(i)) % in.size()];
      if (narrow) {
        const auto v = static_cast<int16_t>(x);
        std::memcpy(&inbuf[(static_cast<std::size_t>(offset + i)) * elem], &v, elem);
      } else {
        std::memcpy(&inbuf[(static_cast<std::size_t>(offset + i)) * elem], &x, elem);
      }
    }
    unsigned char* ip = inbuf.data() + static_cast<std::size_t>(offset) * elem;
    unsigned char* op = &outbuf[static_cast<std::size_t>(offset) * elem];
    const int32_t r = scheduled ? RES_linear_src_process_frame(s, ip, op, n)
                                : res::linear_src_process_unscheduled(s, ip, op, n);
    EXPECT_LE(r, bound);
    for (int32_t i = 0; i < r * ch; ++i) {
      if (narrow) {
        int16_t v;
        std::memcpy(&v, op + static_cast<std::size_t>(i) * elem, elem);
        t.values.push_back(v);
      } else {
        int32_t v;
        std::memcpy(&v, op + static_cast<std::size_t>(i) * elem, elem);
        t.values.push_back(v);
      }
    }
    // Nothing past the returned frames is written.
    for (std::size_t b = static_cast<std::size_t>(offset + r * ch) * elem; b < outbuf.size(); ++b) {
      EXPECT_EQ(outbuf[b], 0xA5) << "written past the output, block of " << n;
      if (outbuf[b] != 0xA5) break;
    }
    t.state.push_back(r);
    t.state.push_back(s->phase_acc);
    t.state.insert(t.state.end(), s->last_frame, s->last_frame + ch);
    pos += static_cast<std::size_t>(n * ch);
  }
  return t;
}

LinearSrcState* make(res::KernelForm form, Pair p, int32_t width, int32_t ch) {
  res_test::KernelFormGuard guard(form);
  LinearSrcState* s = nullptr;
  RES_linear_src_create(&s, p.in_rate, p.out_rate, width, ch);
  return s;
}

std::vector<res::KernelForm> all_forms() {
  std::vector<res::KernelForm> forms = {res::kFormScalar};
  for (res::KernelForm f : res_test::simd_forms()) forms.push_back(f);
  return forms;
}

// The loop a converter of these values is bound to.
void expect_binding(const LinearSrcState* s, res::KernelForm form, Pair p, int32_t width,
                    int32_t ch) {
  const res::linear::LinearSchedule* sc = res::linear_src_schedule(s);
  int32_t a = p.in_rate, b = p.out_rate;
  while (b != 0) {
    const int32_t t = a % b;
    a = b;
    b = t;
  }
  if (p.out_rate / a > res::linear::kMaxPeriod) {
    EXPECT_EQ(sc->run, nullptr);
    return;
  }
  ASSERT_NE(sc->run, nullptr);
  EXPECT_EQ(sc->period, p.out_rate / a);
  // The form's own loop where it has one for these values, else the scalar loop.
  const res::linear::LinearFormSet* set = res::form_set<res::linear::LinearFormSet>(form);
  ASSERT_NE(set, nullptr);
  const res::linear::LinearRunFn form_run = set->run(width, ch);
  EXPECT_EQ(sc->run, form_run != nullptr ? form_run : res::linear::scalar_run(width, ch));
}

TEST(LinearForms, EveryFormEqualsTheFrameLoop) {
  std::vector<Step> steps;
  for (int32_t n : kBlocks) steps.push_back({n, {0, 0}});
  for (const Pair& p : kPairs) {
    for (int32_t width : {16, 24}) {
      for (int32_t ch : {1, 2, 3, 10}) {
        // Every input kind for the formats the vector loops take.
        const int kinds = (width == 16 && ch <= 2) ? 3 : 1;
        for (int kind = 0; kind < kinds; ++kind) {
          const std::vector<int32_t> in =
              make_input(kind, width, static_cast<std::size_t>(total_frames() * ch),
                         static_cast<uint32_t>(p.in_rate + p.out_rate + ch + kind));
          LinearSrcState* ref = make(res::kFormScalar, p, width, ch);
          ASSERT_NE(ref, nullptr);
          const Trace want = run(ref, false, in, steps, 0);
          RES_linear_src_destroy(ref);
          // Alignment matters to the vector loops only.
          const std::vector<int32_t> offsets =
              (width == 16 && ch <= 2) ? std::vector<int32_t>{0, 1, 3} : std::vector<int32_t>{1};
          for (res::KernelForm f : all_forms()) {
            for (int32_t offset : offsets) {
              SCOPED_TRACE(testing::Message() << res::form_name(f) << " " << p.in_rate << " -> "
                                              << p.out_rate << ", width " << width << ", " << ch
                                              << " ch, input " << kind << ", offset " << offset);
              LinearSrcState* s = make(f, p, width, ch);
              ASSERT_NE(s, nullptr);
              expect_binding(s, f, p, width, ch);
              const Trace got = run(s, true, in, steps, offset);
              EXPECT_EQ(got.values, want.values);
              EXPECT_EQ(got.state, want.state);
              RES_linear_src_destroy(s);
            }
          }
        }
      }
    }
  }
}

// Rates change between blocks (and a repeated update keeps the stream): the
// schedule follows, including to pairs that have none and back.
TEST(LinearForms, RateChangesMidStream) {
  const std::vector<Step> steps = {
      {300, {0, 0}},          {77, {0, 0}},          {512, {44100, 16000}}, {9, {0, 0}},
      {2048, {44100, 16000}}, {100, {16000, 44100}}, {1, {0, 0}},           {640, {44100, 44099}},
      {33, {48000, 44100}},   {2048, {0, 0}},        {5, {192000, 8000}},   {1000, {0, 0}},
  };
  int32_t frames = 0;
  for (const Step& st : steps) frames += st.frames;
  for (int32_t ch : {1, 2, 3}) {
    const std::vector<int32_t> in =
        make_input(0, 16, static_cast<std::size_t>(frames * ch), static_cast<uint32_t>(ch));
    LinearSrcState* ref = make(res::kFormScalar, {48000, 44100}, 16, ch);
    ASSERT_NE(ref, nullptr);
    const Trace want = run(ref, false, in, steps, 0);
    RES_linear_src_destroy(ref);
    for (res::KernelForm f : all_forms()) {
      SCOPED_TRACE(testing::Message() << res::form_name(f) << ", " << ch << " ch");
      LinearSrcState* s = make(f, {48000, 44100}, 16, ch);
      ASSERT_NE(s, nullptr);
      const Trace got = run(s, true, in, steps, 1);
      EXPECT_EQ(got.values, want.values);
      EXPECT_EQ(got.state, want.state);
      expect_binding(s, f, {192000, 8000}, 16, ch);
      RES_linear_src_destroy(s);
    }
  }
}

// A state changed behind the schedule (a phase off the period's grid, rates
// written into the record) is still converted exactly as the frame loop does.
TEST(LinearForms, StateTheScheduleDoesNotCoverTakesTheFrameLoop) {
  struct Poke {
    int32_t phase;
    int32_t in_rate;  // 0: unchanged
  };
  const Poke pokes[] = {{7, 0}, {299, 0}, {300, 0}, {47999, 0}, {0, 32000}, {150, 44000}};
  const std::vector<int32_t> in = make_input(0, 16, 2 * 3000, 99u);
  for (res::KernelForm f : all_forms()) {
    for (const Poke& k : pokes) {
      for (int32_t ch : {1, 2}) {
        SCOPED_TRACE(testing::Message() << res::form_name(f) << ", phase " << k.phase << ", in "
                                        << k.in_rate << ", " << ch << " ch");
        LinearSrcState* ref = make(res::kFormScalar, {48000, 44100}, 16, ch);
        LinearSrcState* s = make(f, {48000, 44100}, 16, ch);
        ASSERT_TRUE(ref != nullptr && s != nullptr);
        for (LinearSrcState* x : {ref, s}) {
          x->phase_acc = k.phase;
          if (k.in_rate != 0) {
            x->in_rate = k.in_rate;
            x->cfg_in_rate = k.in_rate;
          }
        }
        const std::vector<Step> steps = {{1000, {0, 0}}, {13, {0, 0}}, {1987, {0, 0}}};
        const Trace want = run(ref, false, in, steps, 0);
        const Trace got = run(s, true, in, steps, 3);
        EXPECT_EQ(got.values, want.values);
        EXPECT_EQ(got.state, want.state);
        RES_linear_src_destroy(ref);
        RES_linear_src_destroy(s);
      }
    }
  }
}

}  // namespace
