// SPDX-License-Identifier: MIT
// Throughput of this library's conversions beside the peer libraries, all in
// one binary and one run, in ns per output frame.
//
// Benchmark names: <impl>/<in_rate>_<out_rate>/<channels>ch/<block frames>.
// Every implementation is fed the same signal in the same blocks; a converter
// that cannot be made, or whose output count does not match the rate ratio, is
// reported as skipped with the reason, never timed.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bench_common.h"
#include "bench_config.h"
#include "limit_x2.h"

namespace bench {
namespace {

#ifdef MULO_BENCH_NO_AVX2
bool cpu_has_avx2() { return false; }
// Never called: the limit runs only when the CPU has AVX2.
void limit_kernel(const int16_t* w, int32_t n, const LimitCoefs& c, int16_t* o) {
  limit_x2_scalar(w, n, c, o);
}
#else
bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }
void limit_kernel(const int16_t* w, int32_t n, const LimitCoefs& c, int16_t* o) {
  limit_x2_avx2(w, n, c, o);
}
#endif

constexpr int32_t kPairs[][2] = {
    {8000, 16000},
    {16000, 8000},
    {8000, 48000},
    {48000, 8000},
    {16000, 48000},
    {8000, 12000},
    {44100, 48000},
    {48000, 44100},
    {11025, 16000},
    // With 8000 -> 48000, 48000 -> 8000, 16000 -> 48000, 44100 -> 48000 and
    // 48000 -> 44100 above: the rows of the quality-class comparison.
    {48000, 16000},
    {44100, 16000},
    {96000, 48000},
};
constexpr int32_t kBlocks[] = {2048, 480};

// The integer-ratio decimators take stereo blocks only in whole output
// periods, so their stereo block is the largest multiple of the factor.
int32_t block_for(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t block) {
  if (channels == 2 && in_rate > out_rate && in_rate % out_rate == 0) {
    const int32_t d = in_rate / out_rate;
    return block / d * d;
  }
  return block;
}

std::string bench_name(const std::string& impl, const Case& c) {
  return impl + "/" + std::to_string(c.in_rate) + "_" + std::to_string(c.out_rate) + "/" +
         std::to_string(c.channels) + "ch/" + std::to_string(c.block);
}

// Blocks cycle through a signal of this many blocks, so consecutive calls see
// different samples, as in a stream.
constexpr int32_t kSignalBlocks = 16;

void run_case(benchmark::State& state, const Impl& impl, const Case& c) {
  std::string why;
  std::unique_ptr<Converter> conv = impl.make(c, why);
  if (!conv) {
    state.SkipWithError(why.c_str());
    for (auto _ : state) {
    }
    return;
  }
  const std::vector<int16_t> signal = make_signal(c.block * kSignalBlocks, c.channels, c.in_rate);
  std::vector<int16_t> out(static_cast<std::size_t>(conv->max_out(c.block) * c.channels));
  int64_t produced = 0;
  int64_t blocks = 0;
  int32_t next = 0;
  bool failed = false;
  for (auto _ : state) {
    const int32_t n =
        conv->process(signal.data() + next * c.block * c.channels, c.block, out.data());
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
  if (failed) {
    state.SkipWithError("process call failed");
    return;
  }
  // The output count must follow the rate ratio (up to the peers' start-up
  // delay): a converter that silently drops its work would look fast.
  const double expected = static_cast<double>(blocks) * c.block * c.out_rate / c.in_rate;
  if (std::abs(static_cast<double>(produced) - expected) > std::max(0.02 * expected, 8192.0)) {
    state.SkipWithError("output frame count does not match the rate ratio");
    return;
  }
  // frames / 1e9 as a rate, inverted: seconds * 1e9 / frames = ns per frame.
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(produced) / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["out_frames"] = static_cast<double>(produced);
}

// The limit kernel as a streaming converter: the block is copied behind 31
// frames of history, filtered, and the newest history moved to the front.
class LimitX2 final : public Converter {
 public:
  using Kernel = void (*)(const int16_t*, int32_t, const LimitCoefs&, int16_t*);
  LimitX2(const Case& c, Kernel k) : Converter(c), kernel_(k), work_(kHist + 2048 + 64) {
    make_limit_coefs(coefs_);
  }
  int32_t process(const int16_t* in, int32_t frames, int16_t* out) override {
    std::memcpy(work_.data() + kHist, in, static_cast<std::size_t>(frames) * sizeof(int16_t));
    kernel_(work_.data(), frames, coefs_, out);
    std::memmove(work_.data(), work_.data() + frames, kHist * sizeof(int16_t));
    return 2 * frames;
  }
  int32_t max_out(int32_t frames) const override { return 2 * frames; }

 private:
  static constexpr std::size_t kHist = kLimitTaps - 1;
  Kernel kernel_;
  LimitCoefs coefs_;
  std::vector<int16_t> work_;
};

// Runs the AVX2 limit kernel against its plain form on a stream of odd-sized
// blocks of random and full-scale input; true when every value matches.
bool limit_matches_plain() {
  const Case c{8000, 16000, 1, 2048};
  LimitX2 fast(c, limit_kernel);
  LimitX2 plain(c, limit_x2_scalar);
  std::vector<int16_t> in(2048);
  std::vector<int16_t> a(4096);
  std::vector<int16_t> b(4096);
  uint32_t lcg = 7u;
  const int32_t sizes[] = {2048, 480, 1, 17, 31, 33, 1000, 2047};
  for (int round = 0; round < 64; ++round) {
    for (int32_t n : sizes) {
      for (int32_t k = 0; k < n; ++k) {
        lcg = lcg * 1664525u + 1013904223u;
        in[static_cast<std::size_t>(k)] = round % 8 == 1
                                              ? static_cast<int16_t>((k / 7) % 2 ? 32767 : -32768)
                                              : static_cast<int16_t>(lcg >> 16);
      }
      if (fast.process(in.data(), n, a.data()) != plain.process(in.data(), n, b.data()) ||
          std::memcmp(a.data(), b.data(), static_cast<std::size_t>(2 * n) * sizeof(int16_t)) != 0) {
        return false;
      }
    }
  }
  return true;
}

// With repetitions, the fastest one is the figure least disturbed by other
// load on the machine.
double min_of(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void register_all() {
  const std::vector<Impl> impls = all_impls();
  for (const auto& pair : kPairs) {
    for (int32_t ch = 1; ch <= 2; ++ch) {
      for (int32_t block : kBlocks) {
        const Case c{pair[0], pair[1], ch, block_for(pair[0], pair[1], ch, block)};
        for (const Impl& impl : impls) {
          if (impl.class_only && block != kBlocks[0]) {
            continue;
          }
          benchmark::RegisterBenchmark(bench_name(impl.name, c).c_str(), [impl,
                                                                          c](benchmark::State& s) {
            run_case(s, impl, c);
          })->ComputeStatistics("min", min_of);
        }
      }
    }
  }
  const bool avx2 = cpu_has_avx2();
  const bool limit_ok = avx2 && limit_matches_plain();
  for (int32_t block : kBlocks) {
    const Case c{8000, 16000, 1, block};
    benchmark::RegisterBenchmark(bench_name("limit_avx2", c).c_str(), [c, avx2, limit_ok](
                                                                          benchmark::State& s) {
      if (!avx2 || !limit_ok) {
        s.SkipWithError(!avx2 ? "CPU has no AVX2"
                              : "AVX2 limit kernel differs from its plain form");
        for (auto _ : s) {
        }
        return;
      }
      const Impl impl{"limit_avx2", [](const Case& cc, std::string&) -> std::unique_ptr<Converter> {
                        return std::make_unique<LimitX2>(cc, limit_kernel);
                      }};
      run_case(s, impl, c);
    })->ComputeStatistics("min", min_of);
  }
  benchmark::AddCustomContext("cpu_avx2", avx2 ? "yes" : "no");
  void* ext = dlopen("libmulo_RES_ext.so", RTLD_LAZY | RTLD_LOCAL);
  benchmark::AddCustomContext("libmulo_RES_ext.so", ext != nullptr ? "loadable" : "not found");
  if (ext != nullptr) {
    dlclose(ext);
  }
#ifdef MULO_BENCH_PEER_VERSIONS
  benchmark::AddCustomContext("peers", MULO_BENCH_PEER_VERSIONS);
#endif
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  bench::register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
