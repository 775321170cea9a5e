// SPDX-License-Identifier: MIT
// Fuzz target: the public interface driven by a byte stream.
//
// Creates a converter from arbitrary rates and channel counts (mostly accepted
// ones, so that the streams get far), then runs a sequence of process calls
// with arbitrary block sizes (out of range included), arbitrary samples and
// pointers left empty, output-bound calls and finally destroy. Every output
// buffer is sized from ZIR_Resampler_GetMaxOutputNum and followed by guard
// values that must stay untouched; a process call must never report more
// frames than the bound. Reset, GetMinInputNum and GetInfo come in between.
// Half of the runs create through ZIR_Resampler_CreateEx with arbitrary
// qualities, rates up to 192000 Hz and up to 8 channels: a refusal must leave
// NULL and a negative code, and a high-quality converter must write exactly
// its bound.
// SetRatioAdjust comes in between as well: a ratio adjustment in range
// must be taken by a high-quality converter and refused by the others, one
// out of range always refused.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "mulo_res.h"

namespace {

constexpr int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000};
constexpr int32_t kHqRates[] = {8000,  11025, 12000, 16000, 22050, 24000,  32000,
                                44100, 48000, 64000, 88200, 96000, 176400, 192000};
constexpr int16_t kGuard = 0x5A5A;
constexpr size_t kGuardValues = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const bool ex = fdp.ConsumeBool();
  int32_t quality = ZIR_QUALITY_DEFAULT;
  int32_t in_rate, out_rate, channels;
  ResamplerHandle h = nullptr;
  if (!ex) {
    in_rate = fuzz::pick_listed(fdp, kRates, 16);
    out_rate = fuzz::pick_listed(fdp, kRates, 16);
    channels = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int32_t>(1, 2)
                                 : fdp.ConsumeIntegral<int32_t>();
    h = ZIR_Resampler_Create(in_rate, out_rate, channels);
  } else {
    quality = fdp.ConsumeIntegralInRange<int>(0, 7) != 0 ? fdp.ConsumeIntegralInRange<int32_t>(0, 2)
                                                         : fdp.ConsumeIntegral<int32_t>();
    in_rate = fuzz::pick_listed(fdp, kHqRates, 8);
    out_rate = fuzz::pick_listed(fdp, kHqRates, 8);
    channels = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int32_t>(1, 8)
                                 : fdp.ConsumeIntegral<int32_t>();
    int32_t err = 1;
    h = ZIR_Resampler_CreateEx(in_rate, out_rate, channels, quality, &err);
    check(h == nullptr ? err < 0 : err == 0);
  }
  if (h == nullptr) {
    return 0;
  }
  const bool exact = quality == ZIR_QUALITY_MEDIUM || quality == ZIR_QUALITY_HIGH;
  ZirResamplerInfo info{};
  info.struct_size = sizeof info;
  check(ZIR_Resampler_GetInfo(h, &info) == 0);
  check(info.block_multiple >= 1 && info.delay_den >= 1);
  check(!exact ||
        (info.engine_id == ZIR_ENGINE_HQ && info.channels == channels && info.block_multiple == 1));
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
      if (fdp.ConsumeBool()) {
        const int32_t ppb = fdp.ConsumeBool()
                                ? fdp.ConsumeIntegralInRange<int32_t>(-10000000, 10000000)
                                : fdp.ConsumeIntegral<int32_t>();
        const bool in_range = ppb >= -10000000 && ppb <= 10000000;
        const int32_t rc = ZIR_Resampler_SetRatioAdjust(h, ppb);
        check(!exact ? rc == RES_ERR_NOT_ADJUSTABLE
                     : (in_range ? rc == 0 : rc == RES_ERR_INVALID_ARG));
        ZirResamplerInfo now{};
        now.struct_size = sizeof now;
        check(ZIR_Resampler_GetInfo(h, &now) == 0 && now.ratio_den > 0 && now.position_den > 0 &&
              (!exact || rc != 0 || now.adjust_ppb == ppb));
      }
      continue;
    }
    const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, n);
    // Sample data: arbitrary values, or extremes that drive the filters to saturation.
    const size_t values = n <= 2048 ? static_cast<size_t>(n) * static_cast<size_t>(channels) : 16;
    in.assign(values, 0);
    const bool extremes = fdp.ConsumeBool();
    for (auto& v : in) {
      v = extremes ? (fdp.ConsumeBool() ? int16_t{32767} : int16_t{-32768})
                   : fdp.ConsumeIntegral<int16_t>();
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
      // An empty vector may hand over NULL for an empty block: refused as such.
      if (exact && in_ptr != nullptr && out_ptr != nullptr) {
        check(r == bound);
      }
    }
    for (size_t i = room; i < out.size(); ++i) {
      check(out[i] == kGuard);
    }
  }
  check(ZIR_Resampler_Process(nullptr, in.data(), 1, out.data()) == RES_ERR_NULL_POINTER);
  ZIR_Resampler_Destroy(h);
  return 0;
}
