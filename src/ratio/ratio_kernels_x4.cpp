// Conversion by the factor 4: rate times 4 (RatioMode 1x4) and rate divided by 4 (4x1).
#include "ratio/ratio_engine.h"
#include "ratio/ratio_kernel_core.h"

namespace res {

// 1x4: 4 phases of 8 taps over the 8 frames before each input frame.
int32_t RES_resampler2x_mono1x4_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_1X4, 1>(s, in, n, out, {"RES_resampler2x_mono1x4_process", 326});
}

int32_t RES_resampler_stereo1x4_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_1X4, 2>(s, in, n, out, {"RES_resampler_stereo1x4_process", 710});
}

// 4x1: one 30-tap filter, evaluated every 4 input frames.
int32_t RES_resampler2x_mono4x1_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_4X1, 1>(s, in, n, out, {"RES_resampler2x_mono4x1_process", 501});
}

int32_t RES_resampler_stereo4x1_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_4X1, 2>(s, in, n, out, {"RES_resampler_stereo4x1_process", 919});
}

}  // namespace res
