// SPDX-License-Identifier: MIT
// Linear-interpolation converter: worked examples, the stream model against an
// independent reference, lifecycle, reconfiguration, the output bound and its
// message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "linear/linear_src_state.h"
#include "mulo_res_linear.h"
#include "support/stream_runner.h"
#include "support/test_support.h"

namespace {

// The converter comes from the library's own create call, so its own destroy call has to release
// it. A unique_ptr holding null does not invoke the deleter, so a refused create needs no special
// case here.
struct StateDeleter {
  void operator()(LinearSrcState* s) const { RES_linear_src_destroy(s); }
};
using StatePtr = std::unique_ptr<LinearSrcState, StateDeleter>;

// Returns an empty pointer when create refuses the values. Callers assert on it before use,
// because run_block reads the channel count straight from the state.
StatePtr make(int32_t in_rate, int32_t out_rate, int32_t bit_width = 16, int32_t channels = 1) {
  LinearSrcState* s = nullptr;
  RES_linear_src_create(&s, in_rate, out_rate, bit_width, channels);
  return StatePtr(s);
}

// Runs one block into a buffer sized by the reported bound plus a guard area,
// checks that nothing beyond the returned frames was written, and returns the
// output frames.
template <typename T>
std::vector<T> run_block(LinearSrcState* s, const T* in, int32_t frames) {
  // Filled by run_stream with just the frames the converter returned, so its size divided by the
  // channel count is the output frame count.
  std::vector<T> out;
  // The block goes in as a one-entry list of lengths, and the two lambdas supply the bound and the
  // conversion for the same state. Phase and last frame stay in that state, so repeated calls
  // continue one stream.
  const res_test::RunStop stop = res_test::run_stream(
      in, {frames}, s->channels, [s](int32_t n) { return RES_linear_src_get_max_output_num(s, n); },
      [s](const T* x, int32_t n, T* o) { return RES_linear_src_process_frame(s, x, o, n); }, out);
  // EXPECT rather than ASSERT: the fatal form returns without a value and does not compile in a
  // function that returns a vector.
  EXPECT_EQ(stop, res_test::RunStop::kOk) << frames << " frames";
  return out;
}

// Derives the frame count from the state's current channel count, so after a reconfiguration the
// same vector means a different number of frames: 300 samples are 150 stereo frames or 300 mono
// ones. A leftover partial frame would be dropped by the division.
template <typename T>
std::vector<T> run_block(LinearSrcState* s, const std::vector<T>& in) {
  return run_block(s, in.data(),
                   static_cast<int32_t>(in.size() / static_cast<std::size_t>(s->channels)));
}

// ---------------------------------------------------------------------------
// Independent reference: output j of a fresh converter lies at j * in_rate in
// units of 1/out_rate of an input period, i.e. between input frames k - 1 and
// k with k = floor(j * in_rate / out_rate) and remainder phi; frame -1 is the
// zero frame. Weights and truncations follow the converter's fixed-point rule.

int64_t floor_div(int64_t a, int64_t d) {
  // C++ division truncates toward zero, while the fixed-point rule rounds down. For a = -5 and d =
  // 2, q is -2 with remainder -1, so the result becomes -3. The divisor must be positive.
  const int64_t q = a / d;
  return (a % d != 0 && a < 0) ? q - 1 : q;
}

// Computed apart from the library's table so that a changed entry there shows up as a mismatch.
// Listed rates must be looked up, not divided: 16000 is listed as 67109, while 2^30 / 16000
// rounded down is 67108.
int32_t reference_recip(int32_t out_rate) {
  static const int32_t kRates[] = {8000,  11025, 12000, 16000, 22050, 24000,
                                   32000, 44100, 48000, 88200, 96000, 192000};
  static const int32_t kRecip[] = {134217, 97391, 89478, 67109, 48696, 44739,
                                   33554,  24348, 22369, 12174, 11185, 5592};
  for (std::size_t i = 0; i < 12; ++i) {
    if (kRates[i] == out_rate) return kRecip[i];
  }
  // The quotient fits 32 bits even for rate 1, which gives 2^30. A rate of zero must not get here.
  return static_cast<int32_t>((int64_t{1} << 30) / out_rate);
}

// Computes each output directly from its index, with no phase or last frame carried along. It can
// therefore expose errors that a converter accumulates across blocks. Rates and channel count must
// be positive, and an empty input gives an empty output.
template <typename T>
std::vector<T> reference_convert(const std::vector<T>& in, int32_t channels, int32_t in_rate,
                                 int32_t out_rate) {
  const int64_t frames = static_cast<int64_t>(in.size()) / channels;
  const int64_t recip = reference_recip(out_rate);
  std::vector<T> out;
  for (int64_t j = 0;; ++j) {
    // The position is 64-bit because j * in_rate passes the 32-bit range soon: at 48000 it does so
    // from j = 44740.
    const int64_t pos = j * in_rate;
    const int64_t k = pos / out_rate;
    const int64_t phi = pos % out_rate;
    // Output j needs input frame k, so the stream ends at the first k that was not supplied. For
    // 160 frames from 48000 to 44100, j = 147 gives k = 160, which leaves 147 outputs.
    if (k >= frames) break;
    for (int32_t c = 0; c < channels; ++c) {
      const int64_t cur = in[static_cast<std::size_t>(k * channels + c)];
      // Before the first input frame lies silence, so outputs with k = 0 fade in from zero instead
      // of reading in front of the vector.
      const int64_t prev = k == 0 ? 0 : in[static_cast<std::size_t>((k - 1) * channels + c)];
      // The two products are rounded down separately, and joining them before the division would
      // change results. In the 48000 to 44100 ramp, output 2 has k = 2 and phi = 7800: 200 gives 8
      // and 100 gives 20, so v = 28 and the sample is 112. Full-scale 32-bit input stays near
      // 2^61, inside 64 bits.
      const int64_t v = floor_div(cur * (recip * phi), int64_t{1} << 32) +
                        floor_div(prev * (recip * (out_rate - phi)), int64_t{1} << 32);
      if (sizeof(T) == 2) {
        // The weights sum to about 2^30 but the division was by 2^32, so the factor 4 restores the
        // level. This is why 16-bit results are multiples of 4 unless they clamp.
        out.push_back(static_cast<T>(std::clamp<int64_t>(4 * v, INT16_MIN, INT16_MAX)));
      } else {
        // Dividing by a further 2^14 leaves a 16-bit value, which is clamped before it moves to
        // the upper half. In the other order the product could leave the 32-bit range.
        out.push_back(
            static_cast<T>(std::clamp<int64_t>(floor_div(v, 16384), INT16_MIN, INT16_MAX) * 65536));
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Worked examples on fresh mono 16-bit converters.

struct Example {
  // Shown through SCOPED_TRACE, so that a failure inside a shared check names the example it
  // belongs to.
  const char* name;
  int32_t in_rate;
  int32_t out_rate;
  std::vector<int16_t> input;
  int32_t expected_count;
  // Holds the expectations written by hand for this input. They stand apart from
  // reference_convert, so a mistake shared by reference and converter can still be caught.
  std::function<void(const std::vector<int16_t>&)> check;
};

// Suits constant inputs: output 0 falls on the zero frame and the rest settle at one value. It
// returns void because ASSERT needs that, and a failed ASSERT leaves only this helper, not the
// calling test.
void expect_first_then_all(const std::vector<int16_t>& out, int16_t first, int16_t rest) {
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], first);
  for (std::size_t i = 1; i < out.size(); ++i) {
    ASSERT_EQ(out[i], rest) << "output " << i;
  }
}

TEST(LinearSrc, WorkedExamples) {
  std::vector<int16_t> ramp;
  for (int16_t v = 0; v <= 900; v = static_cast<int16_t>(v + 100)) ramp.push_back(v);

  // Constant 1000 does not come back as 1000, because both products are rounded down. At 44100 the
  // ideal v is just above 250, and losing both fractions gives 249, hence 996. For -1000 rounding
  // down moves away from zero to -251, hence -1004. At negative full scale the same effect goes
  // past the range and clamps to INT16_MIN.
  const Example examples[] = {
      {"48000 to 44100, constant 1000", 48000, 44100, std::vector<int16_t>(160, 1000), 147,
       [](const std::vector<int16_t>& o) { expect_first_then_all(o, 0, 996); }},
      {"48000 to 44100, constant -1000", 48000, 44100, std::vector<int16_t>(160, -1000), 147,
       [](const std::vector<int16_t>& o) { expect_first_then_all(o, 0, -1004); }},
      {"48000 to 44100, ramp", 48000, 44100, ramp, 10,
       [](const std::vector<int16_t>& o) {
         // Output 1 lies at k = 1 with phi = 3900: 100 * 24348 * 3900 / 2^32 is 2.2, rounded down
         // to 2 and scaled to 8. The preceding frame is 0 and adds nothing.
         EXPECT_EQ(o, (std::vector<int16_t>{0, 8, 112, 220, 332, 440, 548, 660, 768, 876}));
       }},
      {"44100 to 8000, constant 1000", 44100, 8000, std::vector<int16_t>(441, 1000), 80,
       [](const std::vector<int16_t>& o) {
         ASSERT_FALSE(o.empty());
         EXPECT_EQ(o[0], 0);
         for (std::size_t i = 1; i < o.size(); ++i) {
           // With 134217 * 8000 slightly below 2^30, the ideal v is just under 250. The two
           // roundings then leave 249 or 248, depending on the phase.
           EXPECT_TRUE(o[i] == 992 || o[i] == 996) << "output " << i << " = " << o[i];
         }
       }},
      {"48000 to 44100, full scale", 48000, 44100, std::vector<int16_t>(160, INT16_MAX), 147,
       [](const std::vector<int16_t>& o) {
         ASSERT_FALSE(o.empty());
         EXPECT_EQ(o[0], 0);
         for (std::size_t i = 1; i < o.size(); ++i) {
           // 32767 / 4 is about 8191.75, so the two roundings give 8191 or 8190, that is 32764 or
           // 32760. Neither reaches the clamp.
           EXPECT_GE(o[i], 32767 - 8) << "output " << i;
           EXPECT_LT(o[i], 32767) << "output " << i;
           EXPECT_EQ(o[i] % 4, 0) << "output " << i;
         }
       }},
      {"48000 to 44100, negative full scale", 48000, 44100, std::vector<int16_t>(160, INT16_MIN),
       147, [](const std::vector<int16_t>& o) { expect_first_then_all(o, 0, INT16_MIN); }},
      // An output rate without a listed reciprocal keeps the level. The
      // first two outputs lie between the zero frame and the first input.
      {"48000 to 64000, constant 1000", 48000, 64000, std::vector<int16_t>(160, 1000), 214,
       [](const std::vector<int16_t>& o) {
         ASSERT_GT(o.size(), 2u);
         EXPECT_EQ(o[0], 0);
         // Output 1 has k = 0 and phi = 48000, so it is three quarters of the way from silence to
         // 1000: 1000 * 16777 * 48000 / 2^32 rounds down to 187, and 4 * 187 = 748.
         EXPECT_EQ(o[1], 748);
         for (std::size_t i = 2; i < o.size(); ++i) {
           EXPECT_TRUE(o[i] == 992 || o[i] == 996) << "output " << i << " = " << o[i];
         }
       }},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.name);
    StatePtr s = make(e.in_rate, e.out_rate);
    ASSERT_NE(s, nullptr);
    const std::vector<int16_t> out = run_block(s.get(), e.input);
    EXPECT_EQ(static_cast<int32_t>(out.size()), e.expected_count);
    e.check(out);
    // Exact comparison also covers the cases whose own check accepts two values.
    EXPECT_EQ(out, reference_convert(e.input, 1, e.in_rate, e.out_rate));
  }
}

TEST(LinearSrc, WholeRatioBlockEndsOnZeroPhase) {
  StatePtr s = make(44100, 8000);
  ASSERT_NE(s, nullptr);
  // 441 frames at 44100 Hz last exactly as long as 80 outputs at 8000 Hz, so the position comes
  // back to a frame boundary. The output itself is not needed here.
  run_block(s.get(), std::vector<int16_t>(441, 1000));
  EXPECT_EQ(s->phase_acc, 0);
  EXPECT_EQ(s->last_frame[0], 1000);
}

// 32-bit words: the 16-bit result sits in the upper half; full scale clamps to
// 32767 * 65536 where the weights sum to slightly more than 2^30 (22050 Hz).
TEST(LinearSrc, WideWordsClampAndKeepLowHalfZero) {
  struct WideCase {
    int32_t in_value;
    int32_t rest;
  };
  // At 22050 the weights sum to 48696 * 22050 = 1073746800, which is 4976 above 2^30. Full scale
  // therefore lands near 32768.15 in the upper half, or near -32768.15 on the negative side, and
  // both need the clamp.
  const WideCase cases[] = {{INT32_MAX, 32767 * 65536}, {INT32_MIN, -32768 * 65536}};
  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.in_value);
    StatePtr s = make(16000, 22050, 24, 1);
    ASSERT_NE(s, nullptr);
    const std::vector<int32_t> in(100, c.in_value);
    const std::vector<int32_t> out = run_block(s.get(), in);
    ASSERT_EQ(out.size(), 138u);
    // Outputs 0 and 1 lie between the zero frame and the first input frame.
    EXPECT_EQ(out[0], 0);
    EXPECT_NE(out[1], 0);
    EXPECT_NE(out[1], c.rest);
    for (std::size_t i = 2; i < out.size(); ++i) {
      ASSERT_EQ(out[i], c.rest) << "output " << i;
    }
    // The state keeps the input word as it arrived, low half included, not the clamped output. The
    // next block interpolates from it.
    EXPECT_EQ(s->last_frame[0], c.in_value);
  }
  // A value in the upper half comes back in the upper half.
  StatePtr s = make(48000, 44100, 32, 2);
  ASSERT_NE(s, nullptr);
  std::vector<int32_t> in;
  for (int i = 0; i < 160; ++i) {
    in.push_back(1000 * 65536);
    in.push_back(-1000 * 65536);
  }
  const std::vector<int32_t> out = run_block(s.get(), in);
  ASSERT_EQ(out.size(), 2u * 147u);
  // Starts at 2 because the first stereo frame occupies indexes 0 and 1 and is silence.
  for (std::size_t i = 2; i < out.size(); ++i) {
    EXPECT_EQ(out[i] & 0xFFFF, 0) << i;
    // The low half was just found to be zero, so this division is exact for negative words too and
    // does not round toward zero.
    const int32_t hi = out[i] / 65536;
    if (i % 2 == 0) {
      EXPECT_TRUE(hi == 999 || hi == 1000) << i << ": " << hi;
    } else {
      // Rounding down takes a negative value away from zero, so the accepted pair is not the
      // mirror image of the positive one.
      EXPECT_TRUE(hi == -1000 || hi == -1001) << i << ": " << hi;
    }
  }
}

// ---------------------------------------------------------------------------
// Random streams in random blocks against the reference, both widths, several
// channel counts (the one- and two-channel paths and the general one).

TEST(LinearSrc, MatchesReferenceOnRandomStreams) {
  struct Pair {
    int32_t in_rate;
    int32_t out_rate;
  };
  // Mixes output rates with and without a listed reciprocal, rising and falling. From 22050 to 1
  // the 1500 frames yield a single output frame, so the phase has to survive long runs of blocks
  // that return nothing.
  const Pair pairs[] = {{48000, 44100},  {44100, 8000},  {64000, 48000}, {44100, 48000},
                        {8000, 11025},   {16000, 22050}, {48000, 37000}, {8000, 96000},
                        {192000, 11025}, {22050, 1}};
  const int32_t channel_counts[] = {1, 2, 3, 10};
  const int32_t widths[] = {16, 32};
  // One generator serves the whole test, so block lengths depend on the configurations run before.
  // Adding or reordering pairs changes the splits of those that follow.
  std::mt19937 gen(77u);
  std::uniform_int_distribution<int32_t> any32(INT32_MIN, INT32_MAX);
  // Zero is included on purpose: empty blocks in the middle of a stream must not disturb it.
  std::uniform_int_distribution<int32_t> block(0, 300);
  constexpr int32_t kFrames = 1500;

  for (const Pair& p : pairs) {
    for (int32_t ch : channel_counts) {
      for (int32_t width : widths) {
        SCOPED_TRACE(testing::Message() << p.in_rate << " -> " << p.out_rate << ", " << ch
                                        << " channels, width " << width);
        StatePtr s = make(p.in_rate, p.out_rate, width, ch);
        ASSERT_NE(s, nullptr);
        const std::size_t values = static_cast<std::size_t>(kFrames) * static_cast<std::size_t>(ch);
        // Generic so that one body serves both sample types. An ASSERT failing inside returns from
        // the lambda only, and the loops go on with the next configuration.
        auto feed = [&](const auto& in) {
          using T = typename std::decay_t<decltype(in)>::value_type;
          std::vector<T> got;
          int32_t done = 0;
          while (done < kFrames) {
            // The last block is cut to the frames that remain, so the converter sees exactly
            // kFrames frames, as the reference does.
            const int32_t n = std::min(block(gen), kFrames - done);
            const std::vector<T> part = run_block(
                s.get(), in.data() + static_cast<std::size_t>(done) * static_cast<std::size_t>(ch),
                n);
            got.insert(got.end(), part.begin(), part.end());
            done += n;
          }
          const std::vector<T> want = reference_convert(in, ch, p.in_rate, p.out_rate);
          // Fatal, because the loop below indexes got by the size of want.
          ASSERT_EQ(got.size(), want.size());
          for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got[i], want[i]) << "value " << i;
          }
        };
        if (width == 16) {
          feed(res_test::random_samples(values, static_cast<uint32_t>(p.in_rate + ch)));
        } else {
          std::vector<int32_t> in(values);
          // Covers the full 32-bit range, so the low halves take part in the weighting and in the
          // stored last frame.
          for (auto& v : in) v = any32(gen);
          feed(in);
        }
      }
    }
  }
}

// Three converters receive the same 160 frames as one block, as two halves and one by one. Equal
// outputs mean that phase and last frame carry everything needed across a block boundary.
TEST(LinearSrc, BlockSplitDoesNotChangeTheStream) {
  const std::vector<int16_t> in = res_test::random_samples(160, 5u);
  StatePtr whole = make(44100, 48000);
  StatePtr halves = make(44100, 48000);
  StatePtr single = make(44100, 48000);
  ASSERT_TRUE(whole && halves && single);

  const std::vector<int16_t> one = run_block(whole.get(), in);
  std::vector<int16_t> two = run_block(halves.get(), in.data(), 80);
  const std::vector<int16_t> second = run_block(halves.get(), in.data() + 80, 80);
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_EQ(one, two);

  // One frame at a time: each yields one or two frames, and the stream is the same.
  std::vector<int16_t> frames;
  std::vector<std::size_t> sizes;
  for (std::size_t k = 0; k < in.size(); ++k) {
    // One input frame spans 48000 / 44100, about 1.09, output periods, so either one or two
    // outputs fall into it. The 160 frames give 175 outputs, so 15 of the calls return two.
    const std::vector<int16_t> part = run_block(single.get(), in.data() + k, 1);
    sizes.push_back(part.size());
    frames.insert(frames.end(), part.begin(), part.end());
  }
  EXPECT_EQ(frames, one);
  // Both sizes must really occur, otherwise the range check below could pass without the
  // two-output case being exercised.
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 1u), sizes.end());
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 2u), sizes.end());
  for (std::size_t n : sizes) {
    EXPECT_TRUE(n == 1 || n == 2);
  }
}

// The stored last frame holds the block's final frame, 16-bit samples sign-extended.
TEST(LinearSrc, LastFrameIsStoredSignExtended) {
  StatePtr s = make(48000, 44100, 16, 2);
  ASSERT_NE(s, nullptr);
  const std::vector<int16_t> in = {1, 2, 3, 4, -5, INT16_MIN};
  run_block(s.get(), in);
  EXPECT_EQ(s->last_frame[0], -5);
  EXPECT_EQ(s->last_frame[1], INT16_MIN);
}

// ---------------------------------------------------------------------------
// Equal rates and empty blocks.

TEST(LinearSrc, EqualRatesCopyAndLeaveStateAlone) {
  for (int32_t width : {16, 24}) {
    SCOPED_TRACE(width);
    StatePtr s = make(44100, 44100, width, 2);
    ASSERT_NE(s, nullptr);
    // Values that a fresh state does not have: a reset or a write during the copy would change
    // them.
    s->phase_acc = 123;
    s->last_frame[0] = 7;
    s->last_frame[1] = -9;
    LinearSrcState before;
    // Copied as raw bytes because the later memcmp looks at the whole record, including any
    // padding, which plain assignment need not preserve.
    std::memcpy(&before, s.get(), sizeof before);

    if (width == 16) {
      const std::vector<int16_t> in = res_test::random_samples(2 * 301, 9u);
      EXPECT_EQ(run_block(s.get(), in), in);
      std::vector<int16_t> inplace = in;
      // With equal rates, input and output may be the same buffer.
      EXPECT_EQ(RES_linear_src_process_frame(s.get(), inplace.data(), inplace.data(), 301), 301);
      EXPECT_EQ(inplace, in);
    } else {
      std::mt19937 gen(10u);
      std::uniform_int_distribution<int32_t> any32(INT32_MIN, INT32_MAX);
      std::vector<int32_t> in(2 * 301);
      for (auto& v : in) v = any32(gen);
      EXPECT_EQ(run_block(s.get(), in), in);
    }
    EXPECT_EQ(std::memcmp(&before, s.get(), sizeof before), 0);
  }
}

TEST(LinearSrc, EmptyOrNegativeBlockReadsNothing) {
  // 44100 takes the interpolating path and 48000 the plain copy, so both have to return before
  // touching the null buffers.
  for (int32_t in_rate : {44100, 48000}) {
    SCOPED_TRACE(in_rate);
    StatePtr s = make(in_rate, 48000, 16, 2);
    ASSERT_NE(s, nullptr);
    // Puts the interpolating converter into a state that differs from a fresh one, so an unwanted
    // reset would show.
    run_block(s.get(), res_test::random_samples(2 * 33, 3u));
    LinearSrcState before;
    std::memcpy(&before, s.get(), sizeof before);
    EXPECT_EQ(RES_linear_src_process_frame(s.get(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(RES_linear_src_process_frame(s.get(), nullptr, nullptr, -5), 0);
    EXPECT_EQ(std::memcmp(&before, s.get(), sizeof before), 0);
  }
}

// ---------------------------------------------------------------------------
// Creation, reciprocal table, check and reconfiguration.

TEST(LinearSrc, CreateLimits) {
  struct CreateCase {
    int32_t in_rate;
    int32_t out_rate;
    int32_t channels;
    bool made;
  };
  // Both rates are accepted from 1 to 192000 and channels from 1 to 10. The rows sit on either
  // side of these limits.
  const CreateCase cases[] = {
      {48000, 0, 1, false},      {48000, 192000, 1, true},  {48000, 192001, 1, false},
      {0, 48000, 1, false},      {1, 48000, 1, true},       {192000, 1, 1, true},
      {192001, 48000, 1, false}, {-8000, 48000, 1, false},  {48000, -1, 1, false},
      {48000, 44100, 0, false},  {48000, 44100, 11, false}, {48000, 44100, -1, false},
      {48000, 44100, 1, true},   {48000, 44100, 10, true},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.in_rate << " -> " << c.out_rate << ", " << c.channels << " ch");
    LinearSrcState dummy{};
    LinearSrcState* s = &dummy;  // create empties the handle first
    RES_linear_src_create(&s, c.in_rate, c.out_rate, 18, c.channels);
    if (!c.made) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    // Ownership is taken only after the refused cases have left the loop, so the deleter does not
    // get the local dummy.
    StatePtr owned(s);
    EXPECT_EQ(s->bit_width, 18);
    EXPECT_EQ(s->channels, c.channels);
    EXPECT_EQ(s->in_rate, c.in_rate);
    EXPECT_EQ(s->cfg_in_rate, c.in_rate);
    EXPECT_EQ(s->out_rate, c.out_rate);
    EXPECT_EQ(s->phase_acc, 0);
    EXPECT_EQ(s->pending, 0);
    EXPECT_EQ(s->reserved, 0);
    EXPECT_EQ(s->recip, reference_recip(c.out_rate));
    // Runs over the whole array, so entries beyond the configured channel count must be zero as
    // well.
    for (int32_t v : s->last_frame) EXPECT_EQ(v, 0);
  }
  // Destroying a null handle has to be harmless.
  RES_linear_src_destroy(nullptr);
}

TEST(LinearSrc, ReciprocalOfEveryOutputRate) {
  struct Recip {
    int32_t rate;
    int32_t recip;
  };
  const Recip listed[] = {{8000, 134217}, {11025, 97391}, {12000, 89478}, {16000, 67109},
                          {22050, 48696}, {24000, 44739}, {32000, 33554}, {44100, 24348},
                          {48000, 22369}, {88200, 12174}, {96000, 11185}, {192000, 5592}};
  // The two arrays are compared by index, so the list above must follow the library's table order
  // and hold at least kLinearRecipCount entries.
  for (int i = 0; i < res::kLinearRecipCount; ++i) {
    EXPECT_EQ(res::linear_src_recip_rates[i], listed[i].rate);
    EXPECT_EQ(res::RES_linear_src_recip_tab[i], listed[i].recip);
  }
  for (const Recip& r : listed) {
    StatePtr s = make(44100, r.rate);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->recip, r.recip) << r.rate;
  }
  // Unlisted rates: floor(2^30 / rate), never the last entry.
  const Recip unlisted[] = {{64000, 16777},  {1, 1073741824}, {7, 153391689}, {37000, 29020},
                            {100000, 10737}, {191999, 5592},  {176400, 6086}};
  for (const Recip& r : unlisted) {
    SCOPED_TRACE(r.rate);
    StatePtr s = make(44100, r.rate);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->recip, r.recip);
    EXPECT_EQ(res::linear_src_recip_for_rate(r.rate), r.recip);
    // The two weights sum to 2^30 within one unit per Hz of the output rate.
    const int64_t sum = int64_t{r.recip} * r.rate;
    EXPECT_LE(sum, int64_t{1} << 30);
    EXPECT_GT(sum, (int64_t{1} << 30) - r.rate);
  }
}

TEST(LinearSrc, CheckUpdateComparesTheFourValues) {
  StatePtr s = make(48000, 44100, 16, 2);
  ASSERT_NE(s, nullptr);
  struct Check {
    int32_t in_rate;
    int32_t out_rate;
    int32_t bit_width;
    int32_t channels;
    int32_t expected;
  };
  // The first row repeats the converter's own values and each later row changes exactly one, so a
  // comparison that skips a value fails in its own row.
  const Check cases[] = {{48000, 44100, 16, 2, 0},
                         {44100, 44100, 16, 2, 1},
                         {48000, 48000, 16, 2, 1},
                         {48000, 44100, 24, 2, 1},
                         {48000, 44100, 16, 1, 1}};
  for (const Check& c : cases) {
    EXPECT_EQ(RES_linear_src_check_update(s.get(), c.in_rate, c.out_rate, c.bit_width, c.channels),
              c.expected)
        << c.in_rate << " " << c.out_rate << " " << c.bit_width << " " << c.channels;
  }
}

TEST(LinearSrc, CheckDoSrc) {
  StatePtr same = make(32000, 32000);
  StatePtr diff = make(32000, 44100);
  ASSERT_TRUE(same && diff);
  EXPECT_EQ(RES_linear_src_check_do_src(same.get()), 0);
  EXPECT_EQ(RES_linear_src_check_do_src(diff.get()), 1);
  // A set pending value asks for conversion even though the rates are equal.
  same->pending = 1;
  EXPECT_EQ(RES_linear_src_check_do_src(same.get()), 1);
}

TEST(LinearSrc, UpdateWithSameValuesKeepsTheStream) {
  const std::vector<int16_t> in = res_test::random_samples(2 * 200, 21u);
  StatePtr plain = make(48000, 44100, 16, 2);
  StatePtr updated = make(48000, 44100, 16, 2);
  ASSERT_TRUE(plain && updated);
  std::vector<int16_t> a = run_block(plain.get(), in.data(), 77);
  std::vector<int16_t> b = run_block(updated.get(), in.data(), 77);
  // Without a nonzero phase here, a restart by the update could go unnoticed.
  ASSERT_NE(updated->phase_acc, 0);
  LinearSrcState before;
  std::memcpy(&before, updated.get(), sizeof before);
  RES_linear_src_update_change(updated.get(), 48000, 44100, 16, 2);
  EXPECT_EQ(std::memcmp(&before, updated.get(), sizeof before), 0);
  // Continues at frame 77, two samples per frame. The remaining 123 frames complete the 200.
  const std::vector<int16_t> a2 = run_block(plain.get(), in.data() + 2 * 77, 123);
  const std::vector<int16_t> b2 = run_block(updated.get(), in.data() + 2 * 77, 123);
  EXPECT_EQ(a2, b2);
  EXPECT_EQ(a, b);
}

TEST(LinearSrc, UpdateWithNewValuesRestartsTheStream) {
  struct Update {
    int32_t in_rate;
    int32_t out_rate;
    int32_t bit_width;
    int32_t channels;
  };
  const Update cases[] = {{48000, 22050, 16, 2},
                          {44100, 44100, 16, 2},
                          {48000, 44100, 16, 1},
                          {48000, 64000, 16, 2},
                          {8000, 37000, 16, 2}};
  const std::vector<int16_t> warmup = res_test::random_samples(2 * 99, 31u);
  const std::vector<int16_t> in = res_test::random_samples(2 * 150, 32u);
  for (const Update& u : cases) {
    SCOPED_TRACE(testing::Message()
                 << u.in_rate << " -> " << u.out_rate << ", " << u.channels << " ch");
    StatePtr s = make(48000, 44100, 16, 2);
    ASSERT_NE(s, nullptr);
    run_block(s.get(), warmup);
    // These two make sure there is something to clear, so the zeros expected after the update
    // prove a restart.
    ASSERT_NE(s->phase_acc, 0);
    ASSERT_NE(s->last_frame[0], 0);
    RES_linear_src_update_change(s.get(), u.in_rate, u.out_rate, u.bit_width, u.channels);
    EXPECT_EQ(s->in_rate, u.in_rate);
    EXPECT_EQ(s->cfg_in_rate, u.in_rate);
    EXPECT_EQ(s->out_rate, u.out_rate);
    EXPECT_EQ(s->channels, u.channels);
    EXPECT_EQ(s->phase_acc, 0);
    EXPECT_EQ(s->last_frame[0], 0);
    EXPECT_EQ(s->recip, reference_recip(u.out_rate));
    EXPECT_EQ(RES_linear_src_check_update(s.get(), u.in_rate, u.out_rate, u.bit_width, u.channels),
              0);
    // From here on it behaves as a fresh converter of the new values.
    StatePtr fresh = make(u.in_rate, u.out_rate, u.bit_width, u.channels);
    ASSERT_NE(fresh, nullptr);
    // The sample vector is split by each converter's channel count, so the mono case runs 300
    // frames and the stereo ones 150. Both sides see the same layout.
    EXPECT_EQ(run_block(s.get(), in), run_block(fresh.get(), in));
  }
}

// Values that create refuses leave a converter exactly as it was.
TEST(LinearSrc, UpdateRefusesValuesCreateRefuses) {
  struct Update {
    int32_t in_rate;
    int32_t out_rate;
    int32_t channels;
  };
  const Update cases[] = {{48000, 0, 2},  {0, 44100, 2},     {48000, 192001, 2},
                          {-1, 44100, 2}, {48000, 44100, 0}, {48000, 44100, 11}};
  for (const Update& u : cases) {
    SCOPED_TRACE(testing::Message()
                 << u.in_rate << " -> " << u.out_rate << ", " << u.channels << " ch");
    StatePtr s = make(48000, 44100, 16, 2);
    ASSERT_NE(s, nullptr);
    run_block(s.get(), res_test::random_samples(2 * 50, 41u));
    LinearSrcState before;
    std::memcpy(&before, s.get(), sizeof before);
    // The call returns nothing, so a refusal can be seen only from the untouched record. The width
    // stays at 16 so that it cannot be the cause.
    RES_linear_src_update_change(s.get(), u.in_rate, u.out_rate, 16, u.channels);
    EXPECT_EQ(std::memcmp(&before, s.get(), sizeof before), 0);
  }
}

// ---------------------------------------------------------------------------
// Output bound.

TEST(LinearSrc, OutputBound) {
  struct Bound {
    int32_t in_rate;
    int32_t out_rate;
    int32_t in_samps;
    int32_t expected;
  };
  // Where the output rate is a whole multiple of the input rate, the bound is exact: 100 frames
  // from 8000 to 16000 give 200. The other pairs get one more than the rounded-down quotient, 148
  // for 160 frames from 48000 to 44100, since a block may start at a phase that fits in one more
  // output. That extra one remains for zero frames, while negative counts give 0.
  const Bound cases[] = {
      {48000, 44100, 160, 148},
      {48000, 48000, 160, 160},
      {44100, 48000, 441, 481},
      {8000, 16000, 100, 200},
      {44100, 8000, 441, 81},
      {48000, 44100, 0, 1},
      {48000, 48000, 0, 0},
      {48000, 44100, -1, 0},
      {48000, 44100, INT32_MIN, 0},
      // Beyond the 32-bit product: still the true bound, or the largest count.
      {8000, 192000, 100000, 2400000},
      {1, 192000, INT32_MAX, INT32_MAX},
  };
  for (const Bound& b : cases) {
    StatePtr s = make(b.in_rate, b.out_rate);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(RES_linear_src_get_max_output_num(s.get(), b.in_samps), b.expected)
        << b.in_rate << " -> " << b.out_rate << ", " << b.in_samps << " frames";
  }
}

// Whatever the phase a block starts at, its output stays within the bound
// (run_block checks every block); exercised for every block size 1..40.
TEST(LinearSrc, BoundHoldsAtEveryPhase) {
  const int32_t pairs[][2] = {
      {44100, 48000}, {48000, 44100}, {8000, 11025}, {11025, 8000}, {64000, 22050}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << p[0] << " -> " << p[1]);
    StatePtr s = make(p[0], p[1]);
    ASSERT_NE(s, nullptr);
    const std::vector<int16_t> in = res_test::random_samples(40, 51u);
    // Each round feeds 820 frames and the state is kept between calls, so the same block length
    // starts at different phases from round to round. The samples may repeat because only the
    // counts matter.
    for (int rep = 0; rep < 30; ++rep) {
      for (int32_t n = 1; n <= 40; ++n) {
        run_block(s.get(), in.data(), n);
      }
    }
  }
}

TEST(LinearSrc, NullHandleBoundReportsOneLine) {
  // Must exist before the call, since the message is written during it.
  res_test::StderrCapture capture;
  const int32_t r = RES_linear_src_get_max_output_num(nullptr, 160);
  // The text is compared literally, including the number 147 in both places, so the message has to
  // keep that number wherever the function stands in its source.
  EXPECT_EQ(capture.text(),
            "[Func]:RES_linear_src_get_max_output_num [Line]:147 [Info]:"
            "RES_linear_src_get_max_output_num line[147] null handle\n");
  EXPECT_EQ(r, -1);
}

}  // namespace
