// SPDX-License-Identifier: MIT
// Driver for instruction counts under an emulator: converts a number of
// blocks with one implementation of the benchmark (this library through its
// shared object, or a peer) and nothing else, so that the instructions of a
// run with BLOCKS blocks minus those of a run with zero blocks are the
// instructions of the conversion alone.
//
// Usage: mulo_res_count_driver IMPL IN_RATE OUT_RATE CHANNELS BLOCK BLOCKS
//   IMPL: a benchmark implementation name (ours, speexdsp_q2, soxr_qq, ...).
// Two warm-up blocks run first in every run (zero blocks included). Prints
// "out_frames=N" (frames of the BLOCKS counted blocks) and exits 0; exits 2
// with a reason on stderr when the converter cannot be made, 1 on bad usage
// or a failed call.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_common.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s IMPL IN_RATE OUT_RATE CHANNELS BLOCK BLOCKS\n", argv[0]);
    return 1;
  }
  const std::string name = argv[1];
  const bench::Case c{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                      std::atoi(argv[5])};
  const int32_t blocks = std::atoi(argv[6]);
  if (c.in_rate <= 0 || c.out_rate <= 0 || c.channels < 1 || c.channels > 2 || c.block < 1 ||
      blocks < 0) {
    std::fprintf(stderr, "bad arguments\n");
    return 1;
  }
  const std::vector<bench::Impl> impls = bench::all_impls();
  const bench::Impl* impl = nullptr;
  for (const bench::Impl& i : impls) {
    if (i.name == name) {
      impl = &i;
    }
  }
  if (impl == nullptr) {
    std::fprintf(stderr, "%s is not in this build\n", name.c_str());
    return 2;
  }
  std::string why;
  std::unique_ptr<bench::Converter> conv = impl->make(c, why);
  if (!conv) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }
  // The benchmark's signal, cycled over 8 blocks.
  constexpr int32_t kSignalBlocks = 8;
  const std::vector<int16_t> signal =
      bench::make_signal(c.block * kSignalBlocks, c.channels, c.in_rate);
  std::vector<int16_t> out(static_cast<std::size_t>(conv->max_out(c.block)) * c.channels);
  long long produced = 0;
  for (int32_t b = -2; b < blocks; ++b) {
    const int32_t k = (b + 2) % kSignalBlocks;
    const int32_t n = conv->process(
        signal.data() + static_cast<std::size_t>(k) * c.block * c.channels, c.block, out.data());
    if (n < 0) {
      std::fprintf(stderr, "process call failed\n");
      return 1;
    }
    if (b >= 0) {
      produced += n;
    }
  }
  std::printf("out_frames=%lld\n", produced);
  return 0;
}
