// SPDX-License-Identifier: MIT
// ZIR_Resampler_CreateEx: a converter through the route table at a quality
// level, with the reason of a refusal (from the same table's rows).
#include "api/res_api_internal.h"
#include "api/res_routes.h"
#include "mulo_res.h"

extern "C" ResamplerHandle ZIR_Resampler_CreateEx(int32_t in_rate, int32_t out_rate,
                                                  int32_t channels, int32_t quality, int32_t* err) {
  int32_t code = res::route_refusal(in_rate, out_rate, channels, quality);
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
