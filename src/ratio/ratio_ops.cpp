// SPDX-License-Identifier: MIT
// The integer-ratio engine's operations table: process, bounds, reset,
// description and release of a Resampler2xState.
#include <cstdio>
#include <iterator>

#include "core/res_engine.h"
#include "core/res_header_bound.h"
#include "mulo_res_ratio.h"
#include "ratio/ratio_coefs.h"
#include "ratio/ratio_engine.h"
#include "ratio/ratio_state.h"

namespace res {
namespace {

// What each RatioMode is: its factor, direction, coefficients, and its delay
// in output frames as a fraction. The interpolators' impulse responses peak
// halfway between outputs R*t + d and R*t + d + 1 (1x2: 33.5, 1x4: 19.5,
// 1x6: 29.5 output periods); output m of a decimator by D is centred
// hist_len + 1/2 input frames before input frame D*m (16.5, 15.5 and 24.5
// input periods), which is that value divided by D in output frames. The
// copy has none.
struct ModeFacts {
  const char* name;
  int32_t up;
  int32_t down;
  const int16_t* coef;
  int32_t coef_count;
  int32_t delay_num;
  int32_t delay_den;
};

template <std::size_t N>
constexpr ModeFacts facts(const char* name, int32_t up, int32_t down, const int16_t (&coef)[N],
                          int32_t num, int32_t den) {
  return ModeFacts{name, up, down, coef, static_cast<int32_t>(N), num, den};
}

const ModeFacts kModes[kRatioModes] = {
    {"1:1", 1, 1, nullptr, 0, 0, 1},
    facts("1x2", 2, 1, RES_g_res2x_1x2_coef, 67, 2),
    facts("2x1", 1, 2, RES_g_res2x_2x1_coef, 33, 4),
    facts("1x4", 4, 1, RES_g_res2x_1x4_coef, 39, 2),
    facts("4x1", 1, 4, RES_g_res2x_4x1_coef, 31, 8),
    facts("1x6", 6, 1, RES_g_res2x_1x6_coef, 59, 2),
    facts("6x1", 1, 6, RES_g_res2x_6x1_coef, 49, 12),
};

// Number of coefficients between the first and the last nonzero one: the
// decimating sets carry zero pads to a length the kernels vectorise well.
int32_t nonzero_span(const int16_t* coef, int32_t count) {
  int32_t first = 0;
  int32_t last = count - 1;
  while (first < count && coef[first] == 0) ++first;
  while (last > first && coef[last] == 0) --last;
  return first < count ? last - first + 1 : 0;
}

const Resampler2xState* ratio_state(const void* state) {
  return static_cast<const Resampler2xState*>(state);
}

bool valid_mode(int32_t mode) { return mode >= 0 && mode < kRatioModes; }

int32_t ratio_process(void* state, const int16_t* in, int32_t in_frames, int16_t* out) {
  return RES_resampler2x_process(static_cast<Resampler2xState*>(state), in, in_frames, out);
}

int32_t ratio_max_output(const void* state, int32_t in_frames) {
  return header_output_bound(state, in_frames);
}

int32_t ratio_min_input(const void* state, uint32_t out_frames) {
  const Resampler2xState* s = ratio_state(state);
  if (!valid_mode(s->mode) || out_frames == 0) {
    return 0;
  }
  const ModeFacts& m = kModes[s->mode];
  const uint64_t k = out_frames;
  uint64_t n;
  if (m.down == 1) {
    // Every input frame makes `up` output frames; two-channel counts are
    // even for the output bound.
    n = (k + static_cast<uint64_t>(m.up) - 1) / static_cast<uint64_t>(m.up);
    if (s->channels == 2) {
      n += n & 1u;
    }
  } else if (s->channels == 2) {
    // Whole output periods only, starting at the block.
    n = k * static_cast<uint64_t>(m.down);
  } else {
    // The next window starts at work frame grid_offset; output k - 1 is the
    // one whose grid point is frame grid_offset + (k - 1) * D of the input.
    n = static_cast<uint64_t>(s->grid_offset) + (k - 1) * static_cast<uint64_t>(m.down) + 1;
  }
  return n > static_cast<uint64_t>(INT32_MAX) ? RES_ERR_INVALID_SAMPLES : static_cast<int32_t>(n);
}

int32_t ratio_reset(void* state) {
  RES_resample2x_flush(static_cast<Resampler2xState*>(state));
  return 0;
}

int32_t ratio_describe(const void* state, ZirResamplerInfo* info) {
  const Resampler2xState* s = ratio_state(state);
  if (!valid_mode(s->mode)) {
    return RES_ERR_INVALID_ARG;
  }
  const ModeFacts& m = kModes[s->mode];
  info->in_rate = s->in_rate;
  info->out_rate = s->out_rate;
  info->channels = s->channels;
  info->engine_id = s->mode == RES_RATIO_1X1 ? ZIR_ENGINE_COPY : ZIR_ENGINE_RATIO;
  std::snprintf(info->engine, sizeof info->engine, "integer-ratio %s (RatioMode %d)", m.name,
                static_cast<int>(s->mode));
  if (s->mode == RES_RATIO_1X1) {
    std::snprintf(info->filter, sizeof info->filter, "none (copy)");
    info->taps = 1;
  } else if (m.up > 1) {
    info->taps = m.coef_count / m.up;
    std::snprintf(info->filter, sizeof info->filter, "%d phases x %d taps", static_cast<int>(m.up),
                  static_cast<int>(info->taps));
  } else {
    info->taps = nonzero_span(m.coef, m.coef_count);
    std::snprintf(info->filter, sizeof info->filter, "%d taps, step %d",
                  static_cast<int>(info->taps), static_cast<int>(m.down));
  }
  info->up = m.up;
  info->down = m.down;
  info->delay_num = m.delay_num;
  info->delay_den = m.delay_den;
  // A stereo decimator takes whole output periods; every stereo count must
  // be even for the output bound.
  info->block_multiple = s->channels == 2 ? (m.down > 1 ? m.down : 2) : 1;
  // Process itself takes any length but a stereo decimator's whole periods.
  info->process_block_multiple = s->channels == 2 && m.down > 1 ? m.down : 1;
  info->max_block = RES_MAX_BLOCK_FRAMES;
  info->allocated_bytes =
      kRatioRecordBytes + (static_cast<uint64_t>(s->hist_count) +
                           static_cast<uint64_t>(s->channels) * kBlockRoomFrames) *
                              sizeof(int16_t);
  return 0;
}

void ratio_free(void* state) { RES_resampler2x_free(static_cast<Resampler2xState*>(state)); }

}  // namespace

const ResEngineOps g_res_ratio_ops = {
    ratio_process,  ratio_max_output, ratio_min_input, ratio_reset,
    ratio_describe, ratio_free,       nullptr,         true,
};

}  // namespace res
