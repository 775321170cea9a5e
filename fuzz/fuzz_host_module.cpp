// SPDX-License-Identifier: MIT
// Fuzz target: the host module. res_create and init with arbitrary
// attributes, then frame_process with arbitrary frame lengths and samples into
// an output buffer sized from the converter's bound plus guard values, then
// deinit. Refusals print their two lines; stderr is not checked here.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "mulo_res.h"
#include "mulo_res_vqe.h"

namespace {

constexpr int32_t kValues[] = {1,     2,     3,     4,     5,     6,     7,     0,     8000,
                               11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000};
constexpr int16_t kGuard = 0x2B2B;
constexpr size_t kGuardValues = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const int32_t in_rate = fuzz::pick_listed(fdp, kValues, 8);
  ResAttr attr{fuzz::pick_listed(fdp, kValues, 8), fdp.ConsumeIntegral<int32_t>(),
               fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int32_t>(1, 2)
                                 : fdp.ConsumeIntegral<int32_t>()};
  if (fdp.ConsumeBool()) {
    // The direct entry with the same arguments.
    ResamplerHandle h = res_create(in_rate, attr.out_rate_or_mode, attr.channels);
    resample_flush(h);
    resampler_free(h);
  }
  const AudioWorkHandle* module = ZIR_VQE_RESAMPLE_GetHandle();
  ResVqeCtx* ctx = reinterpret_cast<ResVqeCtx*>(&attr);  // must be overwritten or left alone
  const int32_t rc = module->init(&ctx, in_rate, &attr);
  if (rc != 0) {
    check(rc == -1);
    return 0;
  }
  check(ctx != nullptr && ctx->chunk >= 1 && ctx->chunk <= 2048);
  const int32_t channels = attr.channels;
  const int32_t per_piece =
      ZIR_Resampler_GetMaxOutputNum(ctx->handle, static_cast<uint32_t>(ctx->chunk));
  std::vector<int16_t> in, out;
  while (fdp.remaining_bytes() > 0) {
    const uint32_t len = fdp.ConsumeIntegralInRange<uint32_t>(0, 20000);
    in.resize(len / 2 + 1);
    for (auto& v : in) {
      v = fdp.ConsumeIntegral<int16_t>();
    }
    // Bound of the whole frame: one piece bound per chunk, plus one for the rest.
    const size_t frames = len / 2 / static_cast<size_t>(channels);
    const size_t pieces = frames / static_cast<size_t>(ctx->chunk) + 1;
    const size_t room =
        per_piece > 0 ? pieces * static_cast<size_t>(per_piece) * static_cast<size_t>(channels)
                      : 6 * (len / 2) + 16;
    out.assign(room + kGuardValues, kGuard);
    VqeFrame fin{in.data(), {0, 0, 0}, len};
    VqeFrame fout{out.data(), {0, 0, 0}, 0};
    const int32_t total = module->frame_process(ctx, &fin, &fout);
    check(total >= 0 && static_cast<size_t>(total) * static_cast<size_t>(channels) <= room);
    for (size_t i = room; i < out.size(); ++i) {
      check(out[i] == kGuard);
    }
  }
  check(module->frame_process(nullptr, nullptr, nullptr) == 0);
  check(module->deinit(ctx) == 0);
  return 0;
}
