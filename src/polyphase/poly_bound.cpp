// SPDX-License-Identifier: MIT
// Output bound of a converter of either engine.
//
// Also called with integer-ratio states: it reads only the fields every
// record shares.
#include <cstdint>

#include "core/res_engine.h"
#include "core/res_header_bound.h"
#include "mulo_res_linear.h"
#include "mulo_res_polyphase.h"

extern "C" int32_t RES_new_resampler_get_max_output_num(const void* state, int32_t in_samps) {
  if (state == nullptr) {
    return RES_ERR_NULL_HANDLE;
  }
  if (res::read_header(state).use_linear != 0) {
    return RES_linear_src_get_max_output_num(res::record_linear_src(state), in_samps);
  }
  return res::header_output_bound(state, in_samps);
}
