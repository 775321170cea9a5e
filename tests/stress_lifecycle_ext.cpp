// SPDX-License-Identifier: MIT
// Lifecycle stress with libmulo_RES_ext.so on the loader's path: a long loop
// of create / process / destroy over every accepted rate pair and channel
// count, through the public interface and the host module. Afterwards the
// process must map the same shared objects and hold the same open files as
// before, and no reference to the external library may remain. Leaks are
// found by LeakSanitizer in the asan preset and by valgrind (scripts/run-valgrind.sh).
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mulo_res.h"
#include "mulo_res_vqe.h"
#include "polyphase/poly_ext_lib.h"
#include "support/test_support.h"

namespace {

constexpr int32_t kInRates[] = {8000,  11025, 12000, 16000, 22050,
                                24000, 32000, 44100, 48000, 64000};
constexpr int32_t kOutRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr int kRounds = 25;

// Shared objects mapped into the process (the path column of /proc/self/maps).
std::set<std::string> mapped_objects() {
  std::set<std::string> objects;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
      objects.insert(line.substr(slash));
    }
  }
  return objects;
}

int open_files() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) {
      ++n;
    }
    closedir(d);
  }
  return n;
}

bool contains_ext(const std::set<std::string>& objects) {
  for (const std::string& o : objects) {
    if (o.find("libmulo_RES_ext.so") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// One converter's life: create, a few blocks (odd and out-of-range counts
// included, which must be refused), destroy. Returns the frames produced.
int64_t one_life(int32_t in_rate, int32_t out_rate, int32_t channels,
                 const std::vector<int16_t>& in, std::vector<int16_t>& out) {
  ResamplerHandle h = ZIR_Resampler_Create(in_rate, out_rate, channels);
  EXPECT_NE(h, nullptr) << in_rate << "->" << out_rate << " ch " << channels;
  if (h == nullptr) {
    return 0;
  }
  int64_t produced = 0;
  for (uint32_t n : {160u, 2048u, 0u, 6u, 2049u}) {
    const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, n);
    if (n > 2048) {
      EXPECT_EQ(bound, RES_ERR_INVALID_SAMPLES);
      EXPECT_EQ(ZIR_Resampler_Process(h, in.data(), n, out.data()), RES_ERR_INVALID_SAMPLES);
      continue;
    }
    EXPECT_GE(bound, 0);
    const int32_t r = ZIR_Resampler_Process(h, in.data(), n, out.data());
    EXPECT_GE(r, 0);
    EXPECT_LE(r, bound);
    produced += r;
  }
  ZIR_Resampler_Destroy(h);
  return produced;
}

TEST(StressLifecycle, EveryPairAndChannelCountLeavesNothingBehind) {
  const std::vector<int16_t> in = res_test::random_samples(2 * 2048, 77);
  std::vector<int16_t> out(2 * 12294 + 64);
  const AudioWorkHandle* module = ZIR_VQE_RESAMPLE_GetHandle();
  ASSERT_NE(module, nullptr);

  const std::set<std::string> objects_before = mapped_objects();
  const int files_before = open_files();
  ASSERT_FALSE(contains_ext(objects_before));

  int64_t lives = 0;
  int64_t frames = 0;
  bool ext_seen = false;
  for (int round = 0; round < kRounds; ++round) {
    for (int32_t in_rate : kInRates) {
      for (int32_t out_rate : kOutRates) {
        for (int32_t ch = 1; ch <= 2; ++ch) {
          frames += one_life(in_rate, out_rate, ch, in, out);
          ++lives;
          // Two converters alive at once: the second holds the library while
          // the first is freed.
          ResamplerHandle a = ZIR_Resampler_Create(8000, 11025, ch);
          ResamplerHandle b = ZIR_Resampler_Create(in_rate, out_rate, ch);
          ext_seen = ext_seen || contains_ext(mapped_objects());
          ZIR_Resampler_Destroy(a);
          ZIR_Resampler_Destroy(b);
          lives += 2;
        }
        // The host module's path: init, one frame, deinit.
        ResAttr attr{out_rate, 0, 1 + static_cast<int32_t>(lives % 2)};
        ResVqeCtx* ctx = nullptr;
        if (module->init(&ctx, in_rate, &attr) == 0) {
          VqeFrame fin{const_cast<int16_t*>(in.data()), {0, 0, 0}, 640};
          VqeFrame fout{out.data(), {0, 0, 0}, 0};
          EXPECT_GE(module->frame_process(ctx, &fin, &fout), 0);
          EXPECT_EQ(module->deinit(ctx), 0);
          ++lives;
        }
      }
    }
  }
  EXPECT_TRUE(ext_seen) << "the external library was never loaded";
  EXPECT_GT(frames, 0);
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 0);
  const std::set<std::string> objects_after = mapped_objects();
  EXPECT_FALSE(contains_ext(objects_after));
  EXPECT_EQ(objects_after, objects_before);
  EXPECT_EQ(open_files(), files_before);
  RecordProperty("lives", static_cast<int>(lives));
  std::printf(
      "lifecycle: %lld converter lives, %lld output frames, %zu mapped objects, %d open files\n",
      static_cast<long long>(lives), static_cast<long long>(frames), objects_after.size(),
      files_before);
}

// Every pair of the high-quality converters' standard rates at both levels,
// 1 to 8 channels, with a second converter of the same ratio alive while the
// first is made and freed (they share one table): nothing may stay behind.
TEST(StressLifecycle, HighQualityConvertersLeaveNothingBehind) {
  constexpr int32_t kRates[] = {8000,  11025, 12000, 16000, 22050, 24000,  32000,
                                44100, 48000, 64000, 88200, 96000, 176400, 192000};
  const std::vector<int16_t> in = res_test::random_samples(8 * 2048, 78);
  std::vector<int16_t> out(8 * (24 * 2048 + 1));
  const int files_before = open_files();
  const std::set<std::string> objects_before = mapped_objects();
  int lives = 0;
  for (int32_t q : {ZIR_QUALITY_MEDIUM, ZIR_QUALITY_HIGH}) {
    for (int32_t in_rate : kRates) {
      for (int32_t out_rate : kRates) {
        const int32_t ch = 1 + (lives % 8);
        ResamplerHandle keep = ZIR_Resampler_CreateEx(in_rate, out_rate, 1, q, nullptr);
        ResamplerHandle h = ZIR_Resampler_CreateEx(in_rate, out_rate, ch, q, nullptr);
        ASSERT_NE(keep, nullptr);
        ASSERT_NE(h, nullptr) << in_rate << "->" << out_rate << " ch " << ch;
        for (uint32_t n : {160u, 2048u, 0u, 7u, 2049u}) {
          const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, n);
          if (n > 2048) {
            EXPECT_EQ(bound, RES_ERR_INVALID_SAMPLES);
            EXPECT_EQ(ZIR_Resampler_Process(h, in.data(), n, out.data()), RES_ERR_INVALID_SAMPLES);
            continue;
          }
          EXPECT_EQ(ZIR_Resampler_Process(h, in.data(), n, out.data()), bound);
        }
        ZIR_Resampler_Destroy(h);
        ZIR_Resampler_Destroy(keep);
        lives += 2;
      }
    }
  }
  EXPECT_EQ(open_files(), files_before);
  EXPECT_EQ(mapped_objects(), objects_before);
  RecordProperty("hq_lives", lives);
}

// MEDIUM and HIGH converters made, run and freed on many threads at once,
// without the process-wide mutex: the tables two ratios share are built,
// found and released by whichever thread comes first and last, while others
// convert with them. Every life's output equals the same life alone, and
// nothing stays behind (LeakSanitizer in the asan preset sees the tables).
TEST(StressLifecycle, OptInConvertersLiveAndDieOnManyThreads) {
  struct Life {
    int32_t in_rate, out_rate, channels, quality;
    std::vector<int16_t> expected;
  };
  std::vector<Life> lives = {
      {48000, 16000, 1, ZIR_QUALITY_HIGH, {}},   {16000, 48000, 2, ZIR_QUALITY_HIGH, {}},
      {96000, 32000, 2, ZIR_QUALITY_HIGH, {}},  // the table of 48000 -> 16000
      {44100, 48000, 2, ZIR_QUALITY_MEDIUM, {}}, {88200, 96000, 1, ZIR_QUALITY_MEDIUM, {}},
      {8000, 8000, 4, ZIR_QUALITY_MEDIUM, {}},   {22050, 8000, 8, ZIR_QUALITY_HIGH, {}},
  };
  const std::vector<int16_t> in = res_test::random_samples(8 * 2048, 79);
  auto live = [&in](const Life& l, std::vector<int16_t>& got) {
    got.clear();
    ResamplerHandle h =
        ZIR_Resampler_CreateEx(l.in_rate, l.out_rate, l.channels, l.quality, nullptr);
    if (h == nullptr) {
      return false;
    }
    std::vector<int16_t> out(static_cast<std::size_t>(l.channels) * (12 * 2048 + 1));
    bool ok = true;
    for (uint32_t n : {160u, 2048u, 0u, 7u}) {
      const int32_t r = ZIR_Resampler_Process(h, in.data(), n, out.data());
      ok = ok && r >= 0;
      got.insert(got.end(), out.begin(), out.begin() + (r > 0 ? r * l.channels : 0));
    }
    ok = ok && ZIR_Resampler_SetRatioAdjust(h, 5000) == 0;
    const int32_t r = ZIR_Resampler_Process(h, in.data(), 999, out.data());
    got.insert(got.end(), out.begin(), out.begin() + (r > 0 ? r * l.channels : 0));
    ZIR_Resampler_Destroy(h);
    return ok && r > 0;
  };
  for (Life& l : lives) {
    ASSERT_TRUE(live(l, l.expected)) << l.in_rate << "->" << l.out_rate;
  }
  const int files_before = open_files();
  const std::set<std::string> objects_before = mapped_objects();
  constexpr int kThreads = 12;
  constexpr int kThreadRounds = 6;
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<int16_t> got;
      for (int r = 0; r < kThreadRounds; ++r) {
        for (std::size_t k = 0; k < lives.size(); ++k) {
          const Life& l = lives[(k + static_cast<std::size_t>(t)) % lives.size()];
          if (!live(l, got) || got != l.expected) {
            bad.fetch_add(1);
          }
        }
      }
    });
  }
  for (std::thread& th : threads) {
    th.join();
  }
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(open_files(), files_before);
  EXPECT_EQ(mapped_objects(), objects_before);
}

}  // namespace
