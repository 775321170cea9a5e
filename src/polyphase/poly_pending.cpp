// Placeholder entry points of the polyphase engine while it is being built:
// no polyphase converter can be made yet, so create reports none and the
// other entries only ever see an empty state.
#include "core/res_states.h"
#include "mulo_res_linear.h"
#include "mulo_res_polyphase.h"

extern "C" {

NewResamplerState* RES_new_resampler_create(int32_t, int32_t, int32_t, int32_t, int32_t) {
  return nullptr;
}

void RES_new_resampler_free(NewResamplerState*) {}

int32_t RES_new_resampler_process_frame(NewResamplerState*, const void*, void*, const FrameParams*) {
  return RES_ERR_NULL_HANDLE;
}

}  // extern "C"
