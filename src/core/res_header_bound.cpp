// SPDX-License-Identifier: MIT
#include "core/res_header_bound.h"

#include "core/res_diag.h"
#include "core/res_engine.h"
#include "mulo_res_common.h"

namespace res {

int32_t header_output_bound(const void* state, int32_t in_samps) {
  const SharedHeader h = read_header(state);
  if (in_samps > RES_MAX_BLOCK_FRAMES || in_samps < 0) {
    diag(msg::kBoundRange, in_samps, RES_MAX_BLOCK_FRAMES);
    return RES_ERR_INVALID_SAMPLES;
  }
  if (h.channels == 2 && (in_samps & 1) != 0) {
    diag(msg::kBoundOddStereo, in_samps, 2);
    return RES_ERR_INVALID_SAMPLES;
  }
  // 32-bit product, unsigned division; the product stays below 10^8 for the
  // rates the library accepts.
  const uint32_t in_rate = static_cast<uint32_t>(h.in_rate);
  const uint32_t out_rate = static_cast<uint32_t>(h.out_rate);
  if (in_rate == 0) {
    // Only a state made directly with a zero input rate gets here; a
    // division by zero would end the process.
    return RES_ERR_PROCESS_FAIL;
  }
  const uint32_t frames = static_cast<uint32_t>(in_samps + h.channels - 1);
  uint32_t bound = out_rate * frames / in_rate;
  if (out_rate % in_rate != 0) {
    bound += 1;
  }
  return static_cast<int32_t>(bound);
}

}  // namespace res
