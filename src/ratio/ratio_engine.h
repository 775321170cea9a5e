// Internal interface of the integer-ratio engine: kernel form, kernel tables,
// coefficient sets and the generic kernel shapes.
#ifndef MULO_RES_RATIO_ENGINE_H
#define MULO_RES_RATIO_ENGINE_H

#include <cstdint>

#include "core/res_states.h"

namespace res {

// Every kernel converts one block: (state, in, in_samps, out) -> output frames, or 0.
// Called only by RES_resampler2x_process, which has checked the state, the
// buffers, 0 <= in_samps <= 2048 and that the channel count matches the table.
using ResampleKernel = int32_t (*)(Resampler2xState* state, const int16_t* in, int32_t in_samps,
                                   int16_t* out);

constexpr int kRatioModes = 7;   // RatioMode 0..6
constexpr int kKernelSlots = 9;  // slots 7 and 8 are empty
// Each block is copied behind the history into room for this many frames.
constexpr int32_t kBlockRoomFrames = 8192;

extern const int32_t RES_g_res2x_hist_len[kRatioModes];
extern const ResampleKernel RES_g_res2x_mono_kernels[kKernelSlots];
extern const ResampleKernel RES_g_res2x_stereo_kernels[kKernelSlots];

// Q15 coefficient sets, tap 0 (oldest sample of the window) first.
extern const int16_t RES_g_res2x_1x2_coef[64];  // 2 phases x 32 taps
extern const int16_t RES_g_res2x_2x1_coef[32];  // 32 taps, step 2
extern const int16_t RES_g_res2x_1x4_coef[32];  // 4 phases x 8 taps
extern const int16_t RES_g_res2x_4x1_coef[32];  // 30 taps (two zero pads), step 4
extern const int16_t RES_g_res2x_1x6_coef[48];  // 6 phases x 8 taps
extern const int16_t RES_g_res2x_6x1_coef[48];  // 48 taps, step 6

// The kernels of the two tables.
int32_t RES_resampler2x_mono1x1_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler_stereo1x1_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler2x_mono1x2_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler_stereo1x2_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler2x_mono2x1_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler_stereo2x1_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler2x_mono1x4_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler_stereo1x4_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler2x_mono4x1_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler_stereo4x1_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler2x_mono1x6_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler_stereo1x6_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler2x_mono6x1_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);
int32_t RES_resampler_stereo6x1_process(Resampler2xState*, const int16_t*, int32_t, int16_t*);

}  // namespace res

#endif
