// SPDX-License-Identifier: MIT
// Integer-ratio engine: state lifecycle, bounds and dispatch through the
// kernel tables.
#include "ratio/ratio_engine.h"

#include <cstdlib>

#include "core/res_bounded_mem.h"
#include "core/res_cpu.h"
#include "core/res_diag.h"
#include "mulo_res_ratio.h"

namespace res {

// History per mode, in frames per channel, is twice this value: one full
// filter length of the mode's kernels.
const int32_t RES_g_res2x_hist_len[kRatioModes] = {0, 16, 16, 4, 15, 4, 24};

namespace {

// Bound arithmetic in double precision, truncated toward zero. A result that
// does not fit an int32 (only possible with rates no converter is made for)
// is reported as 0, the engine's refusal.
int32_t truncate_to_int32(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) {
    return 0;
  }
  return static_cast<int32_t>(v);
}

}  // namespace

}  // namespace res

using res::kKernelSlots;
using res::kRatioModes;

extern "C" {

Resampler2xState* RES_resampler2x_create(int32_t in_rate, int32_t out_rate, int32_t mode,
                                         int32_t channels) {
  if (channels != 1 && channels != 2) {
    return nullptr;
  }
  // The hist_len table has one entry per mode; any other mode has no kernel.
  if (mode < 0 || mode >= kRatioModes) {
    return nullptr;
  }
  auto* s = static_cast<Resampler2xState*>(std::calloc(1, res::kRatioRecordBytes));
  if (s == nullptr) {
    return nullptr;
  }
  const int32_t hist_len = res::RES_g_res2x_hist_len[mode];
  const int32_t hist_count = hist_len * channels * 2;
  const std::size_t values = static_cast<std::size_t>(hist_count) +
                             static_cast<std::size_t>(channels) * res::kBlockRoomFrames;
  s->work_buf = static_cast<int16_t*>(std::calloc(values, sizeof(int16_t)));
  if (s->work_buf == nullptr) {
    std::free(s);
    return nullptr;
  }
  s->engine_kind = res::kEngineRatio;
  s->in_rate = in_rate;
  s->out_rate = out_rate;
  s->mode = mode;
  s->channels = channels;
  s->hist_len = hist_len;
  s->hist_count = hist_count;
  s->write_pos = s->work_buf + hist_count;
  s->kernel_form = res::select_kernel_form();
  s->ops = &res::g_res_ratio_ops;
  // Mode 0 copies and has no block function.
  const res::RatioBlockSet& blocks = res::pick_form_set<res::RatioBlockSet>(s->kernel_form);
  s->block = blocks.fn[mode][channels - 1];
  s->stage = blocks.stage;
  return s;
}

void RES_resampler2x_free(Resampler2xState* state) {
  if (state == nullptr) {
    return;
  }
  std::free(state->work_buf);
  std::free(state);
}

void RES_resample2x_flush(Resampler2xState* state) {
  if (state == nullptr) {
    return;
  }
  // The history and one channel's worth of block room after it: the whole
  // buffer in mono; in stereo the rest of the block area is overwritten before
  // it is read.
  const std::size_t bytes = (static_cast<std::size_t>(state->hist_count) +
                             static_cast<std::size_t>(res::kBlockRoomFrames)) *
                            sizeof(int16_t);
  const int rc = res::mem_set_s(state->work_buf, bytes, 0, bytes);
  if (rc != 0) {
    res::diag(res::msg::kRatioFlush, static_cast<unsigned>(rc));
    return;
  }
  state->write_pos = state->work_buf + state->hist_count;
  state->grid_offset = 0;
}

int32_t RES_resampler2x_get_max_output_num(const Resampler2xState* state, int32_t in_samps) {
  if (state == nullptr || state->in_rate == 0) {
    return 0;
  }
  const double n = static_cast<double>(in_samps) + static_cast<double>(state->channels) - 1.0;
  const double v = static_cast<double>(state->out_rate) * n / static_cast<double>(state->in_rate);
  const int32_t t = res::truncate_to_int32(v);
  return t == INT32_MAX ? t : t + 1;
}

int32_t RES_resampler2x_get_min_input_num(const Resampler2xState* state, int32_t out_samps) {
  if (state == nullptr || state->out_rate == 0) {
    return 0;
  }
  const double n = static_cast<double>(out_samps) + static_cast<double>(state->channels) - 1.0;
  return res::truncate_to_int32(static_cast<double>(state->in_rate) * n /
                                static_cast<double>(state->out_rate));
}

int32_t RES_resampler2x_process(Resampler2xState* state, const int16_t* in, int32_t in_samps,
                                int16_t* out) {
  if (in_samps > RES_MAX_BLOCK_FRAMES || in_samps < 0 || state == nullptr || in == nullptr ||
      out == nullptr) {
    return 0;
  }
  if (state->mode < 0 || state->mode >= kRatioModes) {
    return 0;
  }
  const res::ResampleKernel* table;
  if (state->channels == 2) {
    table = res::RES_g_res2x_stereo_kernels;
  } else if (state->channels == 1) {
    table = res::RES_g_res2x_mono_kernels;
  } else {
    return 0;
  }
  return table[state->mode](state, in, in_samps, out);
}

}  // extern "C"
