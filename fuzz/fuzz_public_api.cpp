// Fuzz target: the public interface driven by a byte stream.
//
// Creates a converter from arbitrary rates and channel counts (mostly accepted
// ones, so that the streams get far), then runs a sequence of process calls
// with arbitrary block sizes (out of range included), arbitrary samples and
// pointers left empty, output-bound calls and finally destroy. Every output
// buffer is sized from ZIR_Resampler_GetMaxOutputNum and followed by guard
// values that must stay untouched; a process call must never report more
// frames than the bound. Reset, GetMinInputNum and GetInfo come in between.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "mulo_res.h"

namespace {

constexpr int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000};
constexpr int16_t kGuard = 0x5A5A;
constexpr size_t kGuardValues = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const int32_t in_rate = fuzz::pick_listed(fdp, kRates, 16);
  const int32_t out_rate = fuzz::pick_listed(fdp, kRates, 16);
  const int32_t channels = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int32_t>(1, 2)
                                             : fdp.ConsumeIntegral<int32_t>();
  ResamplerHandle h = ZIR_Resampler_Create(in_rate, out_rate, channels);
  if (h == nullptr) {
    return 0;
  }
  ZirResamplerInfo info{};
  info.struct_size = sizeof info;
  check(ZIR_Resampler_GetInfo(h, &info) == 0);
  check(info.block_multiple >= 1 && info.delay_den >= 1);
  std::vector<int16_t> in, out;
  while (fdp.remaining_bytes() > 0) {
    const int op = fdp.ConsumeIntegralInRange<int>(0, 9);
    if (op == 8) {
      check(ZIR_Resampler_Reset(h) == 0);
      continue;
    }
    if (op == 9) {
      const uint32_t want = fdp.ConsumeIntegral<uint32_t>();
      const int32_t m = ZIR_Resampler_GetMinInputNum(h, want);
      check(m == RES_ERR_INVALID_SAMPLES || (m >= 0 && m % info.block_multiple == 0));
      check(want != 0 || m == 0);
      continue;
    }
    uint32_t n = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<uint32_t>(0, 2048)
                                   : fdp.ConsumeIntegral<uint32_t>();
    if (op == 7) {
      const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, n);
      check(bound >= 0 || n > 2048 || bound == RES_ERR_INVALID_SAMPLES);
      continue;
    }
    const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, n);
    // Sample data: arbitrary values, or extremes that drive the filters to saturation.
    const size_t values = n <= 2048 ? static_cast<size_t>(n) * static_cast<size_t>(channels) : 16;
    in.assign(values, 0);
    const bool extremes = fdp.ConsumeBool();
    for (auto& v : in) {
      v = extremes ? (fdp.ConsumeBool() ? int16_t{32767} : int16_t{-32768}) : fdp.ConsumeIntegral<int16_t>();
    }
    if (bound < 0) {
      // No bound, so no buffer to size: only a count above 2048 may still be
      // handed over, and it must be refused before anything is written. (An
      // odd stereo count has no bound although some converters take it; a
      // caller cannot size its output for it, so it is not fed.)
      if (n > 2048) {
        int16_t probe[kGuardValues];
        for (auto& g : probe) {
          g = kGuard;
        }
        check(ZIR_Resampler_Process(h, in.data(), n, probe) == RES_ERR_INVALID_SAMPLES);
        for (auto g : probe) {
          check(g == kGuard);
        }
      }
      continue;
    }
    const size_t room = static_cast<size_t>(bound) * static_cast<size_t>(channels);
    out.assign(room + kGuardValues, kGuard);
    const int16_t* in_ptr = (op == 1) ? nullptr : in.data();
    int16_t* out_ptr = (op == 2) ? nullptr : out.data();
    const int32_t r = ZIR_Resampler_Process(h, in_ptr, n, out_ptr);
    if (op == 1 || op == 2) {
      check(r == RES_ERR_NULL_POINTER);
    } else {
      check(r <= bound);
    }
    for (size_t i = room; i < out.size(); ++i) {
      check(out[i] == kGuard);
    }
  }
  check(ZIR_Resampler_Process(nullptr, in.data(), 1, out.data()) == RES_ERR_NULL_POINTER);
  ZIR_Resampler_Destroy(h);
  return 0;
}
