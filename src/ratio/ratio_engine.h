// SPDX-License-Identifier: MIT
// Internal interface of the integer-ratio engine: kernel form, kernel tables
// and the per-instruction-set block functions.
#ifndef MULO_RES_RATIO_ENGINE_H
#define MULO_RES_RATIO_ENGINE_H

#include <cstdint>

#include "core/res_form_sets.h"
#include "mulo_res_common.h"
#include "ratio/ratio_coefs.h"
#include "ratio/ratio_state.h"

namespace res {

// Every kernel converts one block: (state, in, in_samps, out) -> output frames, or 0.
// Called only by RES_resampler2x_process, which has checked the state, the
// buffers, 0 <= in_samps <= 2048 and that the channel count matches the table.
using ResampleKernel = int32_t (*)(Resampler2xState* state, const int16_t* in, int32_t in_samps,
                                   int16_t* out);

constexpr int kRatioModes = 7;   // RatioMode 0..6
constexpr int kKernelSlots = 9;  // slots 7 and 8 are empty
// Each block is copied behind the history into room for this many frames: the
// largest block a call takes, and a few frames more because a window may read
// past its last tap (the 30-tap 4:1 filter is stored as 32 taps whose last two
// are zero).
constexpr int32_t kBlockRoomFrames = RES_MAX_BLOCK_FRAMES + 8;

extern const int32_t RES_g_res2x_hist_len[kRatioModes];
// The engine's operations table, set in every state at create.
extern const ResEngineOps g_res_ratio_ops;
extern const ResampleKernel RES_g_res2x_mono_kernels[kKernelSlots];
extern const ResampleKernel RES_g_res2x_stereo_kernels[kKernelSlots];

// What one kernel form gives the engine (registered per form through
// core/res_form_sets.h; a converter takes its form's set once, at create).
struct RatioBlockSet {
  RatioBlockFn fn[kRatioModes][2];  // [RatioMode][channels - 1]; mode 0 has none
  RatioStageFn stage;               // copies the caller's block behind the history
};
MULO_RES_DECLARE_FORM_SETS(RatioBlockSet)

// The staging of the scalar form, which the x86 forms share: the C library's
// copy on x86, a plain loop elsewhere.
void stage_block_copy(int16_t* dst, const int16_t* src, int32_t values);

}  // namespace res

#endif
