// SPDX-License-Identifier: MIT
// ZIR_Resampler_CreateEx: a converter through the route table at a quality
// level, with the reason of a refusal.
#include "api/res_api_internal.h"
#include "hq/hq_engine.h"
#include "mulo_res.h"

namespace {

// Why the route table would refuse the request; 0 when it serves it (so a
// NULL from create can only mean memory ran out).
int32_t refusal(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality) {
  if (quality == ZIR_QUALITY_DEFAULT) {
    if (!res::is_accepted_in_rate(in_rate) || !res::is_accepted_out_rate(out_rate)) {
      return RES_ERR_UNSUPPORTED_RATE;
    }
    return channels == 1 || channels == 2 ? 0 : RES_ERR_INVALID_CHANNELS;
  }
  switch (res::hq_check(in_rate, out_rate, channels, quality)) {
    case res::HqStatus::kOk:
    case res::HqStatus::kNoMemory:
      return 0;
    case res::HqStatus::kBadRate:
      return RES_ERR_UNSUPPORTED_RATE;
    case res::HqStatus::kBadPair:
      return RES_ERR_UNSUPPORTED_RATIO;
    case res::HqStatus::kBadChannels:
      return RES_ERR_INVALID_CHANNELS;
    case res::HqStatus::kBadQuality:
      break;
  }
  return RES_ERR_INVALID_QUALITY;
}

}  // namespace

extern "C" ResamplerHandle ZIR_Resampler_CreateEx(int32_t in_rate, int32_t out_rate,
                                                  int32_t channels, int32_t quality, int32_t* err) {
  int32_t code = refusal(in_rate, out_rate, channels, quality);
  ResamplerHandle h = nullptr;
  if (code == 0) {
    h = res::create_converter(in_rate, out_rate, channels, quality);
    code = h != nullptr ? 0 : RES_ERR_OUT_OF_MEMORY;
  }
  if (err != nullptr) {
    *err = code;
  }
  return h;
}
