// SPDX-License-Identifier: MIT
// Throughput of T threads, each converting its own stream with its own
// converter, for T = 1, 2, 4, 8: the default converters (every call under the
// process-wide mutex) beside the MEDIUM and HIGH ones (no process-wide mutex).
//
// Benchmark names: threads/<level>/<in_rate>_<out_rate>/<channels>ch/<block>
// with Google Benchmark's /real_time/threads:<T>. items_per_second is the
// output frames of all threads together per second of wall time;
// bench/scaling_report.py turns it into the scaling table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_common.h"
#include "mulo_res.h"

namespace {

struct Level {
  const char* name;
  int32_t quality;
};
constexpr Level kLevels[] = {
    {"default", ZIR_QUALITY_DEFAULT},
    {"medium", ZIR_QUALITY_MEDIUM},
    {"high", ZIR_QUALITY_HIGH},
};
constexpr bench::Case kCases[] = {
    {48000, 16000, 1, 2048},
    {44100, 48000, 2, 2048},
};
constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr int32_t kSignalBlocks = 16;

void run(benchmark::State& state, int32_t quality, const bench::Case& c) {
  int32_t err = 0;
  ResamplerHandle h = ZIR_Resampler_CreateEx(c.in_rate, c.out_rate, c.channels, quality, &err);
  if (h == nullptr) {
    state.SkipWithError(ZIR_Resampler_StrError(err));
    for (auto _ : state) {
    }
    return;
  }
  // Each thread its own signal, so that no two threads read the same memory.
  const std::vector<int16_t> signal =
      bench::make_signal(c.block * kSignalBlocks, c.channels,
                         c.in_rate + 7 * static_cast<int32_t>(state.thread_index()));
  const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(c.block));
  std::vector<int16_t> out(static_cast<std::size_t>(bound > 0 ? bound : 0) * c.channels + 64);
  int64_t produced = 0;
  int64_t blocks = 0;
  int32_t next = 0;
  bool failed = bound <= 0;
  for (auto _ : state) {
    if (failed) {
      break;
    }
    const int32_t n = ZIR_Resampler_Process(h, signal.data() + next * c.block * c.channels,
                                            static_cast<uint32_t>(c.block), out.data());
    if (n < 0) {
      failed = true;
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    produced += n;
    ++blocks;
    next = next + 1 == kSignalBlocks ? 0 : next + 1;
  }
  ZIR_Resampler_Destroy(h);
  if (failed) {
    state.SkipWithError("process call failed");
    return;
  }
  // A converter that silently dropped its work would look fast.
  const double expected = static_cast<double>(blocks) * c.block * c.out_rate / c.in_rate;
  if (std::abs(static_cast<double>(produced) - expected) > std::max(0.02 * expected, 8192.0)) {
    state.SkipWithError("output frame count does not match the rate ratio");
    return;
  }
  state.SetItemsProcessed(produced);
}

void register_all() {
  for (const Level& level : kLevels) {
    for (const bench::Case& c : kCases) {
      const std::string name = std::string("threads/") + level.name + "/" +
                               std::to_string(c.in_rate) + "_" + std::to_string(c.out_rate) + "/" +
                               std::to_string(c.channels) + "ch/" + std::to_string(c.block);
      auto* b = benchmark::RegisterBenchmark(
          name.c_str(), [q = level.quality, c](benchmark::State& s) { run(s, q, c); });
      b->UseRealTime();
      for (int t : kThreadCounts) {
        b->Threads(t);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
