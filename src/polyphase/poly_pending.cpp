// Placeholder entry points of the linear-interpolation converter until it
// lands in src/linear/: it refuses every converter, so a polyphase create
// that would delegate returns none. Removed when the converter is merged.
#include "mulo_res_linear.h"

extern "C" {

void RES_linear_src_create(LinearSrcState** handle_out, int32_t, int32_t, int32_t, int32_t) {
  *handle_out = nullptr;
}

void RES_linear_src_destroy(LinearSrcState*) {}

int32_t RES_linear_src_get_max_output_num(const LinearSrcState*, int32_t) { return -1; }

int32_t RES_linear_src_check_update(const LinearSrcState*, int32_t, int32_t, int32_t, int32_t) {
  return 1;
}

int32_t RES_linear_src_process_frame(LinearSrcState*, const void*, void*, int32_t) { return 0; }

}  // extern "C"
