// SPDX-License-Identifier: MIT
// Thread stress with libmulo_RES_ext.so on the loader's path: many threads
// create, feed and destroy converters of every engine at the same time
// through the public interface (integer ratio, polyphase with built-in and
// with external tables, delegating linear). Polyphase creates and frees on
// several threads open, count and close the external library under the
// library's mutex. Every stream's output must equal the same stream run
// alone, and afterwards no reference and no mapping of the library remain.
// MEDIUM and HIGH converters, which take no process-wide mutex, also run
// whole lives (create, adjust, reset, bounds, report, destroy) on many
// threads while others switch the log handler, and one of them is called
// from two threads at once to show that its calls run one after the other.
//
// Run under ThreadSanitizer (tsan preset) this is the race check; in the
// other builds it checks the results.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mulo_res.h"
#include "polyphase/poly_ext_lib.h"
#include "polyphase/poly_record.h"
#include "support/public_stream.h"
#include "support/test_support.h"

namespace {

constexpr int kThreads = 16;
constexpr int kRoundsPerThread = 6;
constexpr int kBlocksPerStream = 12;

struct Pair {
  int32_t in_rate;
  int32_t out_rate;
  const char* engine;
  int32_t quality = ZIR_QUALITY_DEFAULT;  // CreateEx level
};

// One or more pairs of each engine and table kind.
constexpr Pair kPairs[] = {
    {8000, 8000, "ratio 1:1"},
    {8000, 16000, "ratio 1x2"},
    {48000, 24000, "ratio 2x1"},
    {8000, 32000, "ratio 1x4"},
    {48000, 12000, "ratio 4x1"},
    {8000, 48000, "ratio 1x6"},
    {48000, 8000, "ratio 6x1"},
    {8000, 12000, "polyphase good"},
    {44100, 48000, "polyphase good"},
    {8000, 11025, "polyphase mid"},
    {11025, 16000, "polyphase mid"},
    {48000, 44100, "linear"},
    {64000, 8000, "linear"},
    {22050, 8000, "linear"},
    // High-quality converters; two pairs share one table per level.
    {44100, 48000, "hq high", ZIR_QUALITY_HIGH},
    {88200, 96000, "hq high", ZIR_QUALITY_HIGH},
    {48000, 16000, "hq medium", ZIR_QUALITY_MEDIUM},
    {11025, 192000, "hq medium", ZIR_QUALITY_MEDIUM},
};
constexpr int kPairCount = static_cast<int>(sizeof kPairs / sizeof kPairs[0]);

struct Stream {
  Pair pair;
  int32_t channels;
  std::vector<int16_t> input;     // all blocks, back to back
  std::vector<uint32_t> blocks;   // frames per block
  std::vector<int16_t> expected;  // the stream run alone
  std::vector<int32_t> adjust;    // high-quality: ratio adjustment set before each block
};

// Runs a stream through a new converter; false when create or a block fails.
bool run_stream(const Stream& s, std::vector<int16_t>& out) {
  out.clear();
  ResamplerHandle h =
      ZIR_Resampler_CreateEx(s.pair.in_rate, s.pair.out_rate, s.channels, s.pair.quality, nullptr);
  if (h == nullptr) {
    return false;
  }
  bool ok = true;
  if (s.adjust.empty()) {
    ok = res_test::stream_blocks(h, s.input, s.blocks, s.channels, out);
  } else {
    // SetRatioAdjust interleaved with the blocks.
    std::size_t pos = 0;
    for (std::size_t b = 0; b < s.blocks.size() && ok; ++b) {
      ok = ZIR_Resampler_SetRatioAdjust(h, s.adjust[b]) == 0 &&
           res_test::stream_block(h, s.input.data() + pos * s.channels, s.blocks[b], s.channels,
                                  out);
      pos += s.blocks[b];
    }
  }
  ZIR_Resampler_Destroy(h);
  return ok;
}

std::vector<Stream> make_streams() {
  std::vector<Stream> streams;
  uint32_t seed = 1;
  for (const Pair& p : kPairs) {
    for (int32_t ch = 1; ch <= 2; ++ch) {
      Stream s{p, ch, {}, {}, {}, {}};
      size_t frames = 0;
      for (int b = 0; b < kBlocksPerStream; ++b) {
        // Block lengths vary with the stream; multiples of 6 keep every
        // decimator (stereo takes only multiples of its factor) busy.
        const uint32_t n = 6u * ((seed * 7919u + static_cast<uint32_t>(b) * 104729u) % 80u + 1u);
        s.blocks.push_back(n);
        frames += n;
        if (p.quality != ZIR_QUALITY_DEFAULT) {
          s.adjust.push_back(static_cast<int32_t>((seed * 2654435761u + b * 40503u) % 2000001u) -
                             1000000);
        }
      }
      s.input = res_test::random_samples(frames * static_cast<size_t>(ch), seed++);
      streams.push_back(std::move(s));
    }
  }
  return streams;
}

TEST(StressThreads, ConcurrentStreamsOfEveryEngineMatchTheirSoloRuns) {
  std::vector<Stream> streams = make_streams();
  for (Stream& s : streams) {
    SCOPED_TRACE(testing::Message()
                 << s.pair.in_rate << "->" << s.pair.out_rate << " ch " << s.channels);
    ASSERT_TRUE(run_stream(s, s.expected));
    ASSERT_FALSE(s.expected.empty());
  }
  // The mid pairs really run on the library's tables (taps 8), so its
  // loading and unloading are part of what the threads do.
  for (const Pair& p : kPairs) {
    if (std::string(p.engine) == "polyphase mid") {
      ResamplerHandle h = ZIR_Resampler_Create(p.in_rate, p.out_rate, 1);
      ASSERT_NE(h, nullptr);
      const auto* st = static_cast<const NewResamplerState*>(h);
      EXPECT_EQ(st->use_linear, 0);
      EXPECT_EQ(st->taps, 8);
      ZIR_Resampler_Destroy(h);
    }
  }
  ASSERT_EQ(res::testing::ext_lib_ref_count(), 0);
  ASSERT_FALSE(res_test::ext_library_mapped());

  std::atomic<int> mismatches{0};
  std::atomic<int> failures{0};
  std::atomic<int> streams_run{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  const int count = static_cast<int>(streams.size());
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) {
        std::this_thread::yield();
      }
      std::vector<int16_t> out;
      for (int r = 0; r < kRoundsPerThread; ++r) {
        // Every thread walks all streams from its own starting point, so that
        // at any moment different engines and pairs run side by side.
        for (int k = 0; k < count; k += 3) {
          const Stream& s = streams[static_cast<size_t>((t * 5 + r * 7 + k) % count)];
          if (!run_stream(s, out)) {
            failures.fetch_add(1);
          } else if (out != s.expected) {
            mismatches.fetch_add(1);
          }
          streams_run.fetch_add(1);
        }
      }
    });
  }
  go.store(true);
  for (std::thread& th : threads) {
    th.join();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(streams_run.load(), kThreads * kRoundsPerThread * ((count + 2) / 3));
  RecordProperty("threads", kThreads);
  RecordProperty("streams", streams_run.load());
  std::printf("stress: %d threads, %d streams of %d blocks, %d distinct streams\n", kThreads,
              streams_run.load(), kBlocksPerStream, count);
  // Every polyphase state is gone: no reference is held and the library is unloaded.
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 0);
  EXPECT_FALSE(res_test::ext_library_mapped());
}

// Converters that stay alive on some threads while others create and free
// polyphase states of the mid table: the library must stay loaded for the
// live ones (their output must still match) and go away with the last.
TEST(StressThreads, LiveMidConvertersSurviveOtherThreadsFreeing) {
  std::vector<Stream> streams = make_streams();
  std::vector<const Stream*> mid;
  for (Stream& s : streams) {
    if (std::string(s.pair.engine) == "polyphase mid") {
      ASSERT_TRUE(run_stream(s, s.expected));
      mid.push_back(&s);
    }
  }
  ASSERT_FALSE(mid.empty());
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const Stream& s = *mid[static_cast<size_t>(t) % mid.size()];
      std::vector<int16_t> out;
      for (int r = 0; r < 10; ++r) {
        if (t % 2 == 0) {
          // Whole streams, each compared with its solo run.
          if (!run_stream(s, out) || out != s.expected) {
            mismatches.fetch_add(1);
          }
        } else {
          // Short-lived: create and destroy only.
          for (int i = 0; i < 20; ++i) {
            ZIR_Resampler_Destroy(
                ZIR_Resampler_Create(s.pair.in_rate, s.pair.out_rate, s.channels));
          }
        }
      }
    });
  }
  for (std::thread& th : threads) {
    th.join();
  }
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 0);
  EXPECT_FALSE(res_test::ext_library_mapped());
}

// ---- MEDIUM and HIGH converters, which run without the process-wide mutex ----

// One converter's whole life as a script: create, blocks with an adjustment
// before some, a reset halfway, the bounds and the report after every block,
// destroy. The trace holds everything the calls returned, so two runs of a
// script agree only when every call did exactly what it does alone.
struct Script {
  int32_t in_rate, out_rate, channels, quality;
  std::vector<int16_t> input;
  std::vector<uint32_t> blocks;
  std::vector<int32_t> adjust;  // before each block; 0 keeps the ratio in force
  std::vector<int64_t> expected;
};

bool run_script(const Script& sc, std::vector<int64_t>& trace) {
  trace.clear();
  int32_t err = -1;
  ResamplerHandle h =
      ZIR_Resampler_CreateEx(sc.in_rate, sc.out_rate, sc.channels, sc.quality, &err);
  if (h == nullptr || err != 0) {
    return false;
  }
  std::vector<int16_t> out(static_cast<size_t>(sc.channels) * (24 * 2048 + 1));
  std::size_t pos = 0;
  bool ok = true;
  for (std::size_t b = 0; b < sc.blocks.size() && ok; ++b) {
    if (b == sc.blocks.size() / 2) {
      ok = ZIR_Resampler_Reset(h) == 0;
    }
    if (sc.adjust[b] != 0) {
      ok = ok && ZIR_Resampler_SetRatioAdjust(h, sc.adjust[b]) == 0;
    }
    const uint32_t n = sc.blocks[b];
    const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, n);
    trace.push_back(ZIR_Resampler_GetMinInputNum(h, 500));
    const int32_t got =
        ZIR_Resampler_Process(h, sc.input.data() + pos * sc.channels, n, out.data());
    ok = ok && got >= 0 && got == bound;
    trace.push_back(got);
    trace.insert(trace.end(), out.begin(), out.begin() + (got > 0 ? got * sc.channels : 0));
    ZirResamplerInfo info{};
    info.struct_size = sizeof info;
    ok = ok && ZIR_Resampler_GetInfo(h, &info) == 0;
    trace.insert(trace.end(), {info.adjust_ppb, info.position_num, info.position_den,
                               info.ratio_num, info.ratio_den, info.adj_delay_num});
    pos += n;
  }
  ZIR_Resampler_Destroy(h);
  return ok;
}

std::vector<Script> make_scripts() {
  struct P {
    int32_t in_rate, out_rate, channels, quality;
  } const pairs[] = {
      {48000, 16000, 1, ZIR_QUALITY_HIGH},   {44100, 48000, 2, ZIR_QUALITY_HIGH},
      {48000, 16000, 1, ZIR_QUALITY_MEDIUM}, {44100, 48000, 2, ZIR_QUALITY_MEDIUM},
      {16000, 48000, 6, ZIR_QUALITY_HIGH},   {48000, 48000, 8, ZIR_QUALITY_MEDIUM},
      {8000, 11025, 3, ZIR_QUALITY_HIGH},    {96000, 44100, 2, ZIR_QUALITY_MEDIUM},
  };
  std::vector<Script> scripts;
  uint32_t seed = 101;
  for (const P& p : pairs) {
    Script sc{p.in_rate, p.out_rate, p.channels, p.quality, {}, {}, {}, {}};
    std::size_t frames = 0;
    for (int b = 0; b < 10; ++b) {
      const uint32_t n = (seed * 2654435761u + static_cast<uint32_t>(b) * 977u) % 2049u;
      sc.blocks.push_back(n);
      frames += n;
      // Adjust before every other block, back to nominal now and then.
      sc.adjust.push_back(
          b % 2 == 0 ? 0 : static_cast<int32_t>((seed * 7u + b * 131u) % 4000001u) - 2000000);
    }
    sc.input = res_test::random_samples(frames * static_cast<std::size_t>(p.channels), seed++);
    scripts.push_back(std::move(sc));
  }
  return scripts;
}

// Lines of the library arrive whole at a handler with that handler's own
// user pointer, while other threads switch between two handlers.
std::atomic<long> g_lines_a{0}, g_lines_b{0}, g_torn{0};
int g_tag_a, g_tag_b;
void line_a(void* user, const char* line) {
  g_lines_a.fetch_add(1);
  if (user != &g_tag_a || std::string(line).find("chans(2)\n") == std::string::npos) {
    g_torn.fetch_add(1);
  }
}
void line_b(void* user, const char* line) {
  g_lines_b.fetch_add(1);
  if (user != &g_tag_b || std::string(line).find("chans(2)\n") == std::string::npos) {
    g_torn.fetch_add(1);
  }
}

TEST(StressThreads, OptInConvertersOnManyThreadsMatchTheirSoloRuns) {
  std::vector<Script> scripts = make_scripts();
  for (Script& sc : scripts) {
    SCOPED_TRACE(testing::Message() << sc.in_rate << "->" << sc.out_rate << " q" << sc.quality);
    ASSERT_TRUE(run_script(sc, sc.expected));
  }
  // A default converter that writes one diagnostic line per odd stereo bound.
  ResamplerHandle noisy = ZIR_Resampler_Create(44100, 48000, 2);
  ASSERT_NE(noisy, nullptr);
  ZIR_Resampler_SetLogHandler(line_a, &g_tag_a);
  g_lines_a = 0;
  g_lines_b = 0;
  g_torn = 0;

  constexpr int kOptInThreads = 12;
  constexpr int kLogThreads = 2;
  std::atomic<int> mismatches{0};
  std::atomic<int> failures{0};
  std::atomic<int> lines_asked{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  const int count = static_cast<int>(scripts.size());
  for (int t = 0; t < kOptInThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) {
        std::this_thread::yield();
      }
      std::vector<int64_t> trace;
      for (int r = 0; r < count; ++r) {
        const Script& sc = scripts[static_cast<size_t>((t * 3 + r) % count)];
        if (!run_script(sc, trace)) {
          failures.fetch_add(1);
        } else if (trace != sc.expected) {
          mismatches.fetch_add(1);
        }
      }
    });
  }
  for (int t = 0; t < kLogThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) {
        std::this_thread::yield();
      }
      for (int i = 0; i < 200; ++i) {
        if (i % 10 == 0) {
          if ((i / 10 + t) % 2 == 0) {
            ZIR_Resampler_SetLogHandler(line_a, &g_tag_a);
          } else {
            ZIR_Resampler_SetLogHandler(line_b, &g_tag_b);
          }
        }
        if (ZIR_Resampler_GetMaxOutputNum(noisy, 441) != RES_ERR_INVALID_SAMPLES) {
          failures.fetch_add(1);
        }
        lines_asked.fetch_add(1);
      }
    });
  }
  go.store(true);
  for (std::thread& th : threads) {
    th.join();
  }
  ZIR_Resampler_SetLogHandler(nullptr, nullptr);
  ZIR_Resampler_Destroy(noisy);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(g_torn.load(), 0);
  EXPECT_EQ(g_lines_a.load() + g_lines_b.load(), lines_asked.load());
}

// One converter called from two threads at once (a caller's error): the
// calls run one after the other. Both threads feed the same block, so the
// input stream is the same whichever call comes first, and the outputs the
// two threads get are, block for block, the outputs of one thread feeding it
// alone (which block of the stream each thread gets is left to chance). Under
// ThreadSanitizer an unguarded converter shows as a data race here.
TEST(StressThreads, OneOptInConverterOnTwoThreadsRunsItsCallsOneAfterTheOther) {
  struct Case {
    int32_t in_rate, out_rate, channels, quality, ppb;
  } const cases[] = {
      {48000, 16000, 1, ZIR_QUALITY_HIGH, 0},
      {44100, 48000, 2, ZIR_QUALITY_MEDIUM, 0},
      {44100, 48000, 2, ZIR_QUALITY_HIGH, 3000},  // off the grid: lengths vary by block
  };
  constexpr int kCallsPerThread = 40;
  constexpr uint32_t kBlock = 1001;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in_rate << "->" << c.out_rate << " q" << c.quality);
    const std::vector<int16_t> block =
        res_test::random_samples(kBlock * static_cast<std::size_t>(c.channels), 7);
    auto make = [&c] {
      ResamplerHandle h =
          ZIR_Resampler_CreateEx(c.in_rate, c.out_rate, c.channels, c.quality, nullptr);
      if (h != nullptr && c.ppb != 0) {
        ZIR_Resampler_SetRatioAdjust(h, c.ppb);
      }
      return h;
    };
    auto call = [&c, &block](ResamplerHandle h) {
      std::vector<int16_t> out(static_cast<std::size_t>(c.channels) * 3 * kBlock);
      const int32_t n = ZIR_Resampler_Process(h, block.data(), kBlock, out.data());
      out.resize(n > 0 ? static_cast<std::size_t>(n) * c.channels : 0);
      return out;
    };
    // Alone: 2 kCallsPerThread blocks in a row.
    std::multiset<std::vector<int16_t>> solo;
    ResamplerHandle h = make();
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 2 * kCallsPerThread; ++i) {
      solo.insert(call(h));
    }
    ZIR_Resampler_Destroy(h);
    // Shared: each thread also asks for the report and the bound in between.
    h = make();
    ASSERT_NE(h, nullptr);
    std::vector<std::vector<int16_t>> got[2];
    std::atomic<int> bad_reports{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) {
          std::this_thread::yield();
        }
        for (int i = 0; i < kCallsPerThread; ++i) {
          got[t].push_back(call(h));
          ZirResamplerInfo info{};
          info.struct_size = sizeof info;
          if (ZIR_Resampler_GetInfo(h, &info) != 0 || info.adjust_ppb != c.ppb ||
              ZIR_Resampler_GetMaxOutputNum(h, kBlock) < 0) {
            bad_reports.fetch_add(1);
          }
        }
      });
    }
    go.store(true);
    for (std::thread& th : threads) {
      th.join();
    }
    ZIR_Resampler_Destroy(h);
    std::multiset<std::vector<int16_t>> shared;
    for (const auto& outs : got) {
      shared.insert(outs.begin(), outs.end());
    }
    EXPECT_EQ(bad_reports.load(), 0);
    EXPECT_TRUE(shared == solo) << "the two threads' blocks are not the stream's blocks";
  }
}

}  // namespace
