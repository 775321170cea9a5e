// SPDX-License-Identifier: MIT
// Driver for the instruction-count report: converts a fixed number of blocks
// through the public interface so that callgrind can count the instructions
// of the process calls alone (collection is switched on only inside
// measured_run).
//
// Usage: mulo_res_callgrind_driver IN_RATE OUT_RATE CHANNELS BLOCK BLOCKS [FORM [QUALITY [PPB]]]
//   BLOCKS may be 0: the run then does everything but the counted blocks (the
//   baseline of the emulator counts).
//   FORM: auto (default), scalar, sse2, avx2 or neon: the kernel form the
//   converter is created with. QUALITY: the ZIR_Resampler_CreateEx level
//   (0, the default, is ZIR_Resampler_Create). PPB: a ratio adjustment set
//   with ZIR_Resampler_SetRatioAdjust before the warm-up (0: none).
// Prints "out_frames=N form=NAME" (NAME: the kernel form converters are
// created with) and exits 0; exits 2 with a reason on stderr when the
// converter cannot be made (or the form is not available), 1 on bad usage or
// a failed process call.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/res_cpu.h"
#include "mulo_res.h"

namespace {

long long run_blocks(ResamplerHandle h, const int16_t* signal, int32_t block, int32_t channels,
                     int32_t blocks, int32_t signal_blocks, int16_t* out) {
  long long produced = 0;
  for (int32_t b = 0; b < blocks; ++b) {
    const int16_t* in = signal + static_cast<std::size_t>(b % signal_blocks) * block * channels;
    const int32_t n = ZIR_Resampler_Process(h, in, static_cast<uint32_t>(block), out);
    if (n < 0) {
      return -1;
    }
    produced += n;
  }
  return produced;
}

}  // namespace

extern "C" {
// The counted region. Kept out of line and with C linkage so that callgrind's
// --toggle-collect finds it by this name. Returns the output frames, or -1 on
// a failed call.
__attribute__((noinline)) long long measured_run(ResamplerHandle h, const int16_t* signal,
                                                 int32_t block, int32_t channels, int32_t blocks,
                                                 int32_t signal_blocks, int16_t* out) {
  return run_blocks(h, signal, block, channels, blocks, signal_blocks, out);
}
}

namespace {

bool parse_form(const char* s, res::KernelForm& form, bool& forced) {
  forced = std::strcmp(s, "auto") != 0;
  if (!forced) {
    return true;
  }
  for (int32_t f = res::kFormScalar; f < res::kFormCount; ++f) {
    if (std::strcmp(s, res::form_name(static_cast<res::KernelForm>(f))) == 0) {
      form = static_cast<res::KernelForm>(f);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc > 9) {
    std::fprintf(stderr,
                 "usage: %s IN_RATE OUT_RATE CHANNELS BLOCK BLOCKS [FORM [QUALITY [PPB]]]\n",
                 argv[0]);
    return 1;
  }
  const int32_t in_rate = std::atoi(argv[1]);
  const int32_t out_rate = std::atoi(argv[2]);
  const int32_t channels = std::atoi(argv[3]);
  const int32_t block = std::atoi(argv[4]);
  const int32_t blocks = std::atoi(argv[5]);
  res::KernelForm form = res::kFormCount;
  bool forced = false;
  const int32_t quality = argc >= 8 ? std::atoi(argv[7]) : ZIR_QUALITY_DEFAULT;
  const int32_t ppb = argc >= 9 ? std::atoi(argv[8]) : 0;
  if (!parse_form(argc >= 7 ? argv[6] : "auto", form, forced) || channels < 1 || channels > 8 ||
      block < 1 || block > RES_MAX_BLOCK_FRAMES || blocks < 0) {
    std::fprintf(stderr, "bad arguments\n");
    return 1;
  }
  if (forced) {
    if (!res::form_available(form)) {
      std::fprintf(stderr, "form %s not available on this CPU or build\n", argv[6]);
      return 2;
    }
    res::testing::force_kernel_form(form);
  }
  // Pairs that only the external coefficient library serves need it loaded.
  if (in_rate == 11025 && out_rate == 16000) {
    void* ext = dlopen("libmulo_RES_ext.so", RTLD_LAZY | RTLD_LOCAL);
    if (ext == nullptr) {
      std::fprintf(stderr, "libmulo_RES_ext.so cannot be loaded\n");
      return 2;
    }
    dlclose(ext);
  }
  int32_t err = 0;
  ResamplerHandle h = ZIR_Resampler_CreateEx(in_rate, out_rate, channels, quality, &err);
  if (h == nullptr) {
    std::fprintf(stderr, "ZIR_Resampler_CreateEx returned NULL: %s\n", ZIR_Resampler_StrError(err));
    return 2;
  }
  if (ppb != 0 && ZIR_Resampler_SetRatioAdjust(h, ppb) != 0) {
    std::fprintf(stderr, "ZIR_Resampler_SetRatioAdjust refused %d\n", ppb);
    ZIR_Resampler_Destroy(h);
    return 2;
  }
  // The bound of the ratio in force; an adjusted converter's blocks may write
  // a frame more than the first block's bound, as in the benchmark.
  const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(block));
  if (bound < 0) {
    std::fprintf(stderr, "ZIR_Resampler_GetMaxOutputNum refused the block\n");
    ZIR_Resampler_Destroy(h);
    return 2;
  }
  const int32_t room = bound + (ppb != 0 ? 2 : 0);
  // Random samples at a quarter of full scale, 8 blocks, cycled.
  constexpr int32_t kSignalBlocks = 8;
  std::vector<int16_t> signal(static_cast<std::size_t>(block) * channels * kSignalBlocks);
  uint32_t lcg = 1u;
  for (std::size_t i = 0; i < signal.size(); ++i) {
    lcg = lcg * 1664525u + 1013904223u;
    signal[i] = static_cast<int16_t>(static_cast<int32_t>(lcg >> 16) / 4);
  }
  std::vector<int16_t> out(static_cast<std::size_t>(room + (ppb != 0 ? 2 : 0)) * channels);
  // Warm-up blocks outside the counted region.
  if (run_blocks(h, signal.data(), block, channels, 2, kSignalBlocks, out.data()) < 0) {
    std::fprintf(stderr, "process call failed\n");
    ZIR_Resampler_Destroy(h);
    return 1;
  }
  const long long produced =
      measured_run(h, signal.data(), block, channels, blocks, kSignalBlocks, out.data());
  ZIR_Resampler_Destroy(h);
  if (produced < 0) {
    std::fprintf(stderr, "process call failed\n");
    return 1;
  }
  std::printf("out_frames=%lld form=%s\n", produced, res::form_name(res::select_kernel_form()));
  return 0;
}
