// Output bound of a converter of either engine.
//
// The public layer asks this operation for every converter, integer-ratio ones
// included: it reads only the fields both state records share.
#include <cstdint>

#include "core/res_diag.h"
#include "core/res_states.h"
#include "mulo_res_linear.h"
#include "mulo_res_polyphase.h"

extern "C" int32_t RES_new_resampler_get_max_output_num(const void* state, int32_t in_samps) {
  static const char kFunc[] = "resampler_get_max_output_num_core";
  if (state == nullptr) {
    return RES_ERR_NULL_HANDLE;
  }
  const res::SharedHeader h = res::read_header(state);
  if (h.use_linear != 0) {
    const auto* poly = static_cast<const NewResamplerState*>(state);
    return RES_linear_src_get_max_output_num(poly->linear_src, in_samps);
  }
  if (in_samps > RES_MAX_BLOCK_FRAMES || in_samps < 0) {
    res::diag(kFunc, 1626, "error in_samps(%d/%d)\n", in_samps, RES_MAX_BLOCK_FRAMES);
    return RES_ERR_INVALID_SAMPLES;
  }
  if (h.channels == 2 && (in_samps & 1) != 0) {
    res::diag(kFunc, 1633, "%s line[%d] error  in_samps(%d) chans(%d)\n", kFunc, 1633, in_samps, 2);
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
