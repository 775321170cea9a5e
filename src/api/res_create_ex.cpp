// SPDX-License-Identifier: MIT
// ZIR_Resampler_CreateEx: the default converters of ZIR_Resampler_Create, or
// the high-quality engine at MEDIUM or HIGH, with the reason of a refusal.
#include <cstdlib>

#include "api/res_api_internal.h"
#include "api/res_hq_record.h"
#include "mulo_res.h"

namespace res {
namespace {

int32_t code_of(HqStatus st) {
  switch (st) {
    case HqStatus::kOk:
      return 0;
    case HqStatus::kBadRate:
      return RES_ERR_UNSUPPORTED_RATE;
    case HqStatus::kBadPair:
      return RES_ERR_UNSUPPORTED_RATIO;
    case HqStatus::kBadChannels:
      return RES_ERR_INVALID_CHANNELS;
    case HqStatus::kBadQuality:
      return RES_ERR_INVALID_QUALITY;
    case HqStatus::kNoMemory:
      break;
  }
  return RES_ERR_OUT_OF_MEMORY;
}

}  // namespace

void* hq_record_create(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality,
                       int32_t* err) {
  HqStatus st = HqStatus::kOk;
  HqConverter* conv = hq_create(in_rate, out_rate, channels, quality, &st);
  if (conv == nullptr) {
    *err = code_of(st);
    return nullptr;
  }
  auto* r = static_cast<HqRecord*>(std::calloc(1, sizeof(HqRecord)));
  if (r == nullptr) {
    hq_free(conv);
    *err = RES_ERR_OUT_OF_MEMORY;
    return nullptr;
  }
  r->head.in_rate = in_rate;
  r->head.out_rate = out_rate;
  r->head.channels = channels;
  r->head.engine_kind = kEngineHq;
  r->head.kernel_form = conv->kernel_form;
  r->conv = conv;
  *err = 0;
  return r;
}

void hq_record_free(void* record) {
  auto* r = static_cast<HqRecord*>(record);
  hq_free(r->conv);
  std::free(r);
}

}  // namespace res

extern "C" {

ResamplerHandle ZIR_Resampler_CreateEx(int32_t in_rate, int32_t out_rate, int32_t channels,
                                       int32_t quality, int32_t* err) {
  int32_t dummy = 0;
  int32_t& code = err != nullptr ? *err : dummy;
  if (quality == ZIR_QUALITY_DEFAULT) {
    if (!res::is_accepted_in_rate(in_rate) || !res::is_accepted_out_rate(out_rate)) {
      code = RES_ERR_UNSUPPORTED_RATE;
      return nullptr;
    }
    if (channels != 1 && channels != 2) {
      code = RES_ERR_INVALID_CHANNELS;
      return nullptr;
    }
    ResamplerHandle h = ZIR_Resampler_Create(in_rate, out_rate, channels);
    code = h != nullptr ? 0 : RES_ERR_OUT_OF_MEMORY;
    return h;
  }
  res::EngineLock lock;
  return res::hq_record_create(in_rate, out_rate, channels, quality, &code);
}

}  // extern "C"
