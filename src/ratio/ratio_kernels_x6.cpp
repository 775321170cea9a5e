// Conversion by the factor 6: rate times 6 (RatioMode 1x6) and rate divided by 6 (6x1).
#include "ratio/ratio_engine.h"
#include "ratio/ratio_kernel_core.h"

namespace res {

// 1x6: 6 phases of 8 taps over the 8 frames before each input frame.
int32_t RES_resampler2x_mono1x6_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_1X6, 1>(s, in, n, out, {"RES_resampler2x_mono1x6_process", 391});
}

int32_t RES_resampler_stereo1x6_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_1X6, 2>(s, in, n, out, {"RES_resampler_stereo1x6_process", 784});
}

// 6x1: one 48-tap filter, evaluated every 6 input frames.
int32_t RES_resampler2x_mono6x1_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_6X1, 1>(s, in, n, out, {"RES_resampler2x_mono6x1_process", 560});
}

int32_t RES_resampler_stereo6x1_process(Resampler2xState* s, const int16_t* in, int32_t n,
                                  int16_t* out) {
  return run_filter_kernel<RES_RATIO_6X1, 2>(s, in, n, out, {"RES_resampler_stereo6x1_process", 1002});
}

}  // namespace res
