// Conversion by the factor 2: rate times 2 (RatioMode 1x2) and rate divided by 2 (2x1).
#include "ratio/ratio_engine.h"
#include "ratio/ratio_kernel_core.h"

namespace res {

// 1x2: 2 phases of 32 taps over the 32 frames before each input frame.
int32_t RES_resampler2x_mono1x2_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_1X2, 1>(s, in, n, out, {"RES_resampler2x_mono1x2_process", 269});
}

int32_t RES_resampler_stereo1x2_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_1X2, 2>(s, in, n, out, {"RES_resampler_stereo1x2_process", 649});
}

// 2x1: one 32-tap filter, evaluated every 2 input frames.
int32_t RES_resampler2x_mono2x1_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_2X1, 1>(s, in, n, out, {"RES_resampler2x_mono2x1_process", 447});
}

int32_t RES_resampler_stereo2x1_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_2X1, 2>(s, in, n, out, {"RES_resampler_stereo2x1_process", 846});
}

}  // namespace res
