// SPDX-License-Identifier: MIT
// Public interface: argument checks, engine choice, routing, bounds, and the
// process-wide mutex around engine calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "api/res_api_internal.h"
#include "mulo_res.h"
#include "mulo_res_polyphase.h"
#include "ratio/ratio_rules.h"
#include "ratio/ratio_state.h"
#include "support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;

// The static_cast checks nothing at run time, and the result is dereferenced at once, so callers
// first assert that the handle is not null.
const Resampler2xState* ratio_state(ResamplerHandle h) {
  return static_cast<const Resampler2xState*>(h);
}

// A mode of -1 marks a case that must be refused. Equal rates count as an integer ratio with mode
// 0, while 64000 to 64000 is refused although the rates match.
TEST(ApiCreate, ChoosesTheIntegerRatioEngineForEqualRatesAndRuleRows) {
  struct Case {
    int32_t in_rate, out_rate, channels, mode;
  } cases[] = {
      {8000, 16000, 1, 1}, {48000, 8000, 2, 6}, {44100, 44100, 2, 0}, {64000, 64000, 1, -1}};
  for (const auto& c : cases) {
    ResamplerHandle h = ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels);
    if (c.mode < 0) {
      EXPECT_EQ(h, nullptr) << "64000 is no output rate";
      continue;
    }
    // ASSERT rather than EXPECT, since the next lines read through the handle.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ratio_state(h)->engine_kind, 1);
    EXPECT_EQ(ratio_state(h)->mode, c.mode);
    EXPECT_EQ(ratio_state(h)->channels, c.channels);
    ZIR_Resampler_Destroy(h);
  }
  // Every row of the rule table, both channel counts.
  for (const res::RatioRule& rule : res::g_res_ratio_rules) {
    for (int ch : {1, 2}) {
      // Goes through the lowercase names, where the loop above used the ZIR_ ones, so both sets of
      // names are held to the same engine choice.
      ResamplerHandle h = zir_resample_create(rule.in_rate, rule.out_rate, ch);
      ASSERT_NE(h, nullptr) << rule.in_rate << "->" << rule.out_rate;
      EXPECT_EQ(ratio_state(h)->engine_kind, 1);
      EXPECT_EQ(ratio_state(h)->mode, rule.mode);
      zir_resample_destroy(h);
    }
  }
}

TEST(ApiCreate, RefusesUnacceptedArgumentsSilently) {
  // Each row breaks the rules in its own way: an output or input rate that is not accepted, 0 or 3
  // channels, zero or negative rates. 0 to 0 shows that equal rates alone are not enough.
  struct Case {
    int32_t in_rate, out_rate, channels;
  } cases[] = {{8000, 64000, 1}, {7999, 16000, 1},  {8000, 16000, 0},  {8000, 16000, 3},
               {0, 0, 1},        {-8000, 16000, 1}, {96000, 48000, 1}, {8000, 8001, 2}};
  for (const auto& c : cases) {
    // A new capture for each row, so that text printed for one case cannot be blamed on another.
    res_test::StderrCapture err;
    EXPECT_EQ(ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels), nullptr);
    EXPECT_EQ(zir_resample_create(c.in_rate, c.out_rate, c.channels), nullptr);
    EXPECT_EQ(err.text(), "");
  }
}

TEST(ApiProcess, EqualRatesCopyTheBlock) {
  ResamplerHandle h = ZIR_Resampler_Create(8000, 8000, 1);
  const Samples in = res_test::random_samples(160, 3);
  // One element more than the block, filled with 77: if the copy ran past 160 samples, out[160]
  // would change.
  Samples out(161, 77);
  EXPECT_EQ(ZIR_Resampler_Process(h, in.data(), 160, out.data()), 160);
  EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
  EXPECT_EQ(out[160], 77);
  ZIR_Resampler_Destroy(h);
}

TEST(ApiProcess, PointersAreCheckedBeforeTheCount) {
  ResamplerHandle h = ZIR_Resampler_Create(8000, 16000, 1);
  const Samples in(2049, 100);
  Samples out(4096);
  res_test::StderrCapture err;
  // Both the count and the output pointer are bad here. Getting the pointer error shows which
  // check comes first.
  EXPECT_EQ(ZIR_Resampler_Process(h, in.data(), 5000, nullptr), RES_ERR_NULL_POINTER);
  EXPECT_EQ(ZIR_Resampler_Process(h, nullptr, 10, out.data()), RES_ERR_NULL_POINTER);
  EXPECT_EQ(ZIR_Resampler_Process(nullptr, in.data(), 10, out.data()), RES_ERR_NULL_POINTER);
  // 2049 is one above the largest block, and the input really holds that many samples. The next
  // count, 0xFFFFFFFF, would be -1 as a signed number and must be refused as well.
  EXPECT_EQ(ZIR_Resampler_Process(h, in.data(), 2049, out.data()), RES_ERR_INVALID_SAMPLES);
  EXPECT_EQ(ZIR_Resampler_Process(h, in.data(), 0xFFFFFFFFu, out.data()), RES_ERR_INVALID_SAMPLES);
  EXPECT_EQ(err.text(), "");
  // The limit itself is accepted: 2048 samples at twice the rate give 4096. It also shows that the
  // refused calls left the converter usable.
  EXPECT_EQ(ZIR_Resampler_Process(h, in.data(), 2048, out.data()), 4096);
  ZIR_Resampler_Destroy(h);
}

// The public call must give exactly what the engine gives for the same stream.
TEST(ApiProcess, EveryRuleRowMatchesTheEngineDirectly) {
  for (const res::RatioRule& rule : res::g_res_ratio_rules) {
    for (int ch : {1, 2}) {
      ResamplerHandle h = ZIR_Resampler_Create(rule.in_rate, rule.out_rate, ch);
      // The engine is told the mode from the rule row, while the public create has to find it from
      // the rates. Equal output therefore also confirms that choice.
      Resampler2xState* direct = RES_resampler2x_create(rule.in_rate, rule.out_rate, rule.mode, ch);
      // The blocks below add up to 3830 frames, or 7660 samples in stereo, so 12000 samples are
      // enough. The outputs have room for 2048 stereo frames at six times the rate.
      const Samples in =
          res_test::random_samples(2 * 6000, static_cast<uint32_t>(rule.in_rate + rule.out_rate));
      Samples a(12288 * 2), b(12288 * 2);
      size_t pos = 0;
      // Both converters see the same blocks in the same order, including an empty one in
      // mid-stream. The sizes are even because the bound refuses an odd count for stereo.
      for (int n : {480, 6, 2048, 0, 1200, 96}) {
        const int32_t ra =
            ZIR_Resampler_Process(h, in.data() + pos, static_cast<uint32_t>(n), a.data());
        const int32_t rb = RES_resampler2x_process(direct, in.data() + pos, n, b.data());
        ASSERT_EQ(ra, rb);
        ASSERT_LE(ra, ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(n)));
        // Counts are per channel and samples are interleaved, so the compared length is ra * ch.
        // The input position moves by n * ch for the same reason.
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + ra * ch, b.begin()))
            << rule.in_rate << "->" << rule.out_rate << " ch " << ch;
        pos += static_cast<size_t>(n * ch);
      }
      ZIR_Resampler_Destroy(h);
      RES_resampler2x_free(direct);
    }
  }
}

TEST(ApiBound, IntegerRatioConverters) {
  // The expected values follow a pattern. Going up by k, mono gives n * k and stereo (n + 1) * k:
  // 160 * 2 = 320 against 161 * 2 = 322, and 2049 * 6 = 12294. Going down by k gives n / k + 1 for
  // either channel count: 2048 / 6 + 1 = 342, and an empty block still gives 1.
  struct Case {
    int32_t in_rate, out_rate, channels;
    uint32_t in_samps;
    int32_t expect;
  } cases[] = {
      {8000, 16000, 1, 160, 320},    {8000, 16000, 2, 160, 322},  {16000, 8000, 1, 160, 81},
      {16000, 8000, 2, 160, 81},     {8000, 8000, 1, 160, 160},   {8000, 8000, 2, 160, 161},
      {8000, 48000, 2, 2048, 12294}, {48000, 8000, 1, 2048, 342}, {44100, 11025, 1, 0, 1},
  };
  for (const auto& c : cases) {
    ResamplerHandle h = ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels);
    EXPECT_EQ(ZIR_Resampler_GetMaxOutputNum(h, c.in_samps), c.expect)
        << c.in_rate << "->" << c.out_rate << " ch " << c.channels;
    EXPECT_EQ(zir_resample_get_max_output_num(h, c.in_samps), c.expect);
    ZIR_Resampler_Destroy(h);
  }
}

TEST(ApiBound, Refusals) {
  ResamplerHandle stereo = ZIR_Resampler_Create(8000, 16000, 2);
  {
    // The inner scope ends this capture before the next one starts. An odd count for stereo is
    // refused with a log line, unlike the refusals below.
    res_test::StderrCapture err;
    EXPECT_EQ(ZIR_Resampler_GetMaxOutputNum(stereo, 161), RES_ERR_INVALID_SAMPLES);
    EXPECT_EQ(err.text(),
              "[Func]:resampler_get_max_output_num_core [Line]:1633 [Info]:"
              "resampler_get_max_output_num_core line[1633] error  in_samps(161) chans(2)\n");
  }
  res_test::StderrCapture err;
  // 2049 is odd too, yet nothing is printed, so the size limit is checked before the stereo rule.
  // The null handle with 2049 shows that the count is also checked before the handle, the reverse
  // of the order in Process.
  EXPECT_EQ(ZIR_Resampler_GetMaxOutputNum(stereo, 2049), RES_ERR_INVALID_SAMPLES);
  EXPECT_EQ(ZIR_Resampler_GetMaxOutputNum(nullptr, 100), RES_ERR_NULL_HANDLE);
  EXPECT_EQ(ZIR_Resampler_GetMaxOutputNum(nullptr, 2049), RES_ERR_INVALID_SAMPLES);
  EXPECT_EQ(err.text(), "");
  ZIR_Resampler_Destroy(stereo);
}

TEST(ApiBound, EngineLevelBoundChecksItsCount) {
  Resampler2xState* s = RES_resampler2x_create(8000, 12000, 1, 1);
  res_test::StderrCapture err;
  // Unlike the public call, the engine's own function prints a line for a count that is too large,
  // and its count is signed, so -1 is tried as well.
  EXPECT_EQ(RES_new_resampler_get_max_output_num(s, 2049), RES_ERR_INVALID_SAMPLES);
  EXPECT_EQ(RES_new_resampler_get_max_output_num(s, -1), RES_ERR_INVALID_SAMPLES);
  EXPECT_EQ(
      err.text(),
      "[Func]:resampler_get_max_output_num_core [Line]:1626 [Info]:error in_samps(2049/2048)\n"
      "[Func]:resampler_get_max_output_num_core [Line]:1626 [Info]:error in_samps(-1/2048)\n");
  // Rates that are not whole multiples get one frame more.
  EXPECT_EQ(RES_new_resampler_get_max_output_num(s, 160), 241);
  RES_resampler2x_free(s);
  s = RES_resampler2x_create(8000, 12000, 1, 2);
  // 160 * 12000 / 8000 is 240. Mono is given 241 and stereo one more, 242.
  EXPECT_EQ(RES_new_resampler_get_max_output_num(s, 160), 242);
  RES_resampler2x_free(s);
  EXPECT_EQ(RES_new_resampler_get_max_output_num(nullptr, 10), RES_ERR_NULL_HANDLE);
}

TEST(ApiDestroy, EmptyHandleIsIgnored) {
  // There is no result to compare: the test passes if these calls return.
  ZIR_Resampler_Destroy(nullptr);
  zir_resample_destroy(nullptr);
  zir_resampler_free(nullptr);
  ResamplerHandle h = ZIR_Resampler_Create(16000, 8000, 2);
  zir_resampler_free(h);  // releases without the mutex
}

// Engine calls of different converters never overlap: the probe sees at most
// one caller inside the locked region at any time.
std::atomic<int> g_inside{0};
// The highest value g_inside has reached; 1 means that no two calls overlapped.
std::atomic<int> g_max_inside{0};
std::atomic<long> g_entries{0};

void probe(bool entering) {
  if (entering) {
    // fetch_add returns the value before the addition, so the 1 counts this caller too.
    const int now = g_inside.fetch_add(1) + 1;
    int seen = g_max_inside.load();
    // A failed exchange loads the current maximum into seen, so the loop stops as soon as another
    // thread has stored a value at least as high.
    while (now > seen && !g_max_inside.compare_exchange_weak(seen, now)) {
    }
    g_entries.fetch_add(1);
    // Gives the other thread a chance to run while this one is counted as inside, which makes a
    // missing lock more likely to show.
    std::this_thread::yield();
  } else {
    g_inside.fetch_sub(1);
  }
}

TEST(ApiConcurrency, EngineCallsOfTwoConvertersNeverOverlap) {
  // Installed before the threads start and removed after both have joined, so the solo run at the
  // end adds nothing to the counters.
  res::testing::set_engine_probe(probe);
  auto worker = [](int32_t in_rate, int32_t out_rate, uint32_t seed, Samples* result) {
    const Samples in = res_test::random_samples(2 * 2048, seed);
    Samples out(2 * 12288);
    for (int round = 0; round < 40; ++round) {
      ResamplerHandle h = ZIR_Resampler_Create(in_rate, out_rate, 2);
      for (int b = 0; b < 8; ++b) {
        const int32_t r = ZIR_Resampler_Process(h, in.data(), 2046, out.data());
        ZIR_Resampler_GetMaxOutputNum(h, 2046);
        // Only the first round is kept. Each round starts with a new converter, and the later ones
        // just add load.
        if (round == 0) {
          result->insert(result->end(), out.begin(), out.begin() + r * 2);
        }
      }
      ZIR_Resampler_Destroy(h);
    }
  };
  Samples a, b;
  std::thread t1(worker, 8000, 48000, 1u, &a);
  std::thread t2(worker, 48000, 8000, 2u, &b);
  t1.join();
  t2.join();
  res::testing::set_engine_probe(nullptr);
  EXPECT_EQ(g_max_inside.load(), 1);
  // Two threads, 40 rounds, and in each round one create, one destroy and 8 blocks of two calls: 2
  // * 40 * 18 = 1440 entries.
  EXPECT_EQ(g_entries.load(), 2 * 40 * (2 + 8 * 2));
  // Each stream equals the same stream run alone.
  Samples alone;
  worker(8000, 48000, 1u, &alone);
  EXPECT_EQ(a, alone);
}

// Which converters take the process-wide mutex: every call of a default
// converter takes it exactly once, a MEDIUM or HIGH converter's never (from
// create to destroy), whichever public name the call goes through.
std::atomic<long> g_locked_calls{0};
// Leaving is ignored, so one locked call adds one.
void count_locked(bool entering) {
  if (entering) {
    g_locked_calls.fetch_add(1);
  }
}

TEST(ApiConcurrency, OnlyDefaultConvertersTakeTheProcessWideMutex) {
  struct Case {
    int32_t in_rate, out_rate, channels, quality;
    long locked_calls;  // create, 2 bounds, process, min input, reset, info, adjust, destroy
  } cases[] = {
      {8000, 16000, 2, ZIR_QUALITY_DEFAULT, 9},   // integer ratio
      {44100, 48000, 1, ZIR_QUALITY_DEFAULT, 9},  // polyphase
      {48000, 44100, 2, ZIR_QUALITY_DEFAULT, 9},  // linear
      {48000, 16000, 1, ZIR_QUALITY_MEDIUM, 0},   // high-quality
      {44100, 48000, 2, ZIR_QUALITY_HIGH, 0},     //
      {48000, 48000, 8, ZIR_QUALITY_HIGH, 0},     // high-quality copy
      {11025, 192000, 3, ZIR_QUALITY_MEDIUM, 0},  //
  };
  const Samples in = res_test::random_samples(8 * 2048, 9);
  Samples out(8 * (24 * 2048 + 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in_rate << "->" << c.out_rate << " q" << c.quality);
    // Cleared before the probe is installed, so the count for this case starts with its create
    // call.
    g_locked_calls = 0;
    res::testing::set_engine_probe(count_locked);
    ResamplerHandle h =
        ZIR_Resampler_CreateEx(c.in_rate, c.out_rate, c.channels, c.quality, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_GE(ZIR_Resampler_GetMaxOutputNum(h, 1024), 0);
    EXPECT_GE(zir_resample_get_max_output_num(h, 1024), 0);
    EXPECT_GE(ZIR_Resampler_Process(h, in.data(), 1024, out.data()), 0);
    EXPECT_GE(ZIR_Resampler_GetMinInputNum(h, 100), 0);
    EXPECT_EQ(ZIR_Resampler_Reset(h), 0);
    ZirResamplerInfo info{};
    info.struct_size = sizeof info;
    EXPECT_EQ(ZIR_Resampler_GetInfo(h, &info), 0);
    const int32_t adjust = ZIR_Resampler_SetRatioAdjust(h, 1000);
    // A default converter refuses the adjustment, but the refused call still takes the mutex and
    // is one of the nine.
    EXPECT_EQ(adjust, c.quality == ZIR_QUALITY_DEFAULT ? RES_ERR_NOT_ADJUSTABLE : 0);
    ZIR_Resampler_Destroy(h);
    res::testing::set_engine_probe(nullptr);
    EXPECT_EQ(g_locked_calls.load(), c.locked_calls);
  }
}

// A default converter's call holds the process-wide mutex while another
// thread makes, runs, adjusts and destroys a HIGH converter: the HIGH
// converter's calls all finish inside that one default call. (A HIGH call
// that took the mutex would wait for it; the deadline only turns that into
// a failure instead of a hang, and is no speed bound.)
std::atomic<bool> g_hold_once{false};
std::atomic<bool> g_opt_in_done{false};
std::atomic<bool> g_done_while_held{false};
// The exchange lets only the first entering call wait; later ones find the flag false and return.
// Exits return before the exchange and so cannot use it up.
void hold_until_opt_in_done(bool entering) {
  if (!entering || !g_hold_once.exchange(false)) {
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!g_opt_in_done.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  // Stays false if the loop ended at the deadline.
  g_done_while_held = g_opt_in_done.load();
}

TEST(ApiConcurrency, OptInConvertersNeverWaitForADefaultOne) {
  const Samples in = res_test::random_samples(2 * 2048, 10);
  // Made before the probe is installed, so that its create call does not use up the single hold.
  ResamplerHandle def = ZIR_Resampler_Create(44100, 48000, 2);
  ASSERT_NE(def, nullptr);
  Samples def_out(2 * 2300);
  g_opt_in_done = false;
  g_done_while_held = false;
  g_hold_once = true;
  res::testing::set_engine_probe(hold_until_opt_in_done);
  // When this call enters the probe it clears g_hold_once, which is the signal the loop below
  // waits for.
  std::thread holder([&] { ZIR_Resampler_Process(def, in.data(), 2048, def_out.data()); });
  // Wait until the default call holds the mutex.
  while (g_hold_once.load()) {
    std::this_thread::yield();
  }
  Samples opt_out(2 * 6200);
  int32_t produced = -1;
  ResamplerHandle h = ZIR_Resampler_CreateEx(44100, 48000, 2, ZIR_QUALITY_HIGH, nullptr);
  // A plain if, not an ASSERT: returning here would destroy a thread that is still joinable, which
  // ends the whole process. The checks wait until after the join.
  if (h != nullptr) {
    ZIR_Resampler_SetRatioAdjust(h, -2000);
    produced = ZIR_Resampler_Process(h, in.data(), 2048, opt_out.data());
    ZIR_Resampler_Reset(h);
    ZIR_Resampler_Destroy(h);
  }
  // Set even if the create failed, and before the join, because the holder otherwise waits until
  // its deadline.
  g_opt_in_done = true;
  holder.join();
  res::testing::set_engine_probe(nullptr);
  ZIR_Resampler_Destroy(def);
  EXPECT_NE(h, nullptr);
  EXPECT_GT(produced, 2048);
  EXPECT_TRUE(g_done_while_held.load());
}

}  // namespace
