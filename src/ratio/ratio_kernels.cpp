// SPDX-License-Identifier: MIT
// The integer-ratio kernels and their two tables: the 1:1 copies and one
// filter kernel per mode and channel count, each with its own diagnostic
// site (core/res_diag_catalogue.h).
#include "core/res_bounded_mem.h"
#include "core/res_diag.h"
#include "mulo_res_ratio.h"
#include "ratio/ratio_engine.h"
#include "ratio/ratio_kernel_core.h"

namespace res {
namespace {

template <int C>
int32_t copy_kernel(Resampler2xState*, const int16_t* in, int32_t in_samps, int16_t* out) {
  const std::size_t bytes = static_cast<std::size_t>(in_samps) * C * sizeof(int16_t);
  const int rc = mem_copy_s(out, bytes, in, bytes);
  if (rc != 0) {
    diag(msg::kRatioKernel[RES_RATIO_1X1][C - 1], msg::kMemcpyFail, static_cast<unsigned>(rc));
    return 0;
  }
  return in_samps;
}

template <int Mode, int C>
int32_t filter_kernel(Resampler2xState* s, const int16_t* in, int32_t in_samps, int16_t* out) {
  return run_filter_kernel<Mode, C>(s, in, in_samps, out);
}

}  // namespace

// Indexed by RatioMode; slots 7 and 8 stay empty.
const ResampleKernel RES_g_res2x_mono_kernels[kKernelSlots] = {
    copy_kernel<1>,
    filter_kernel<1, 1>,
    filter_kernel<2, 1>,
    filter_kernel<3, 1>,
    filter_kernel<4, 1>,
    filter_kernel<5, 1>,
    filter_kernel<6, 1>,
    nullptr,
    nullptr,
};
const ResampleKernel RES_g_res2x_stereo_kernels[kKernelSlots] = {
    copy_kernel<2>,
    filter_kernel<1, 2>,
    filter_kernel<2, 2>,
    filter_kernel<3, 2>,
    filter_kernel<4, 2>,
    filter_kernel<5, 2>,
    filter_kernel<6, 2>,
    nullptr,
    nullptr,
};

}  // namespace res
