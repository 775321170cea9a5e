// SPDX-License-Identifier: MIT
// The polyphase engine's operations table (table-driven and delegating
// states alike), which names the route each converter took.
#include "polyphase/poly_ops.h"

#include <cstdio>

#include "core/res_engine.h"
#include "core/res_rational.h"
#include "linear/linear_src_state.h"
#include "mulo_res_linear.h"
#include "mulo_res_polyphase.h"
#include "mulo_res_polyphase_tables.h"
#include "polyphase/poly_ext_lib.h"
#include "polyphase/poly_rate_table.h"
#include "polyphase/poly_record.h"
#include "polyphase/poly_schedule.h"
#include "polyphase/poly_state.h"
#include "ratio/ratio_rules.h"

namespace res {
namespace {

const NewResamplerState* poly_state(const void* state) {
  return static_cast<const NewResamplerState*>(state);
}

int32_t poly_process(void* state, const int16_t* in, int32_t in_frames, int16_t* out) {
  auto* s = static_cast<NewResamplerState*>(state);
  // The converter's own rates: no reconfiguration.
  const FrameParams params{in_frames, s->in_rate, s->out_rate, 1};
  return RES_new_resampler_process_frame(s, in, out, &params);
}

int32_t poly_max_output(const void* state, int32_t in_frames) {
  return RES_new_resampler_get_max_output_num(state, in_frames);
}

// Sum of the frame advances of `count` steps from `phase`. After L steps the
// walk is on a cycle of the step table; whole turns of it are counted at once.
uint64_t advance_of_steps(const uint32_t* steps, int32_t up, int32_t phase, uint64_t count) {
  uint64_t sum = 0;
  auto step = [&]() {
    const uint32_t e = steps[phase];
    sum += static_cast<uint64_t>(step_advance_frames(e));
    phase = step_next_phase(e);
  };
  for (; count > 0 && up > 0; --count, --up) {
    step();
  }
  if (count == 0) {
    return sum;
  }
  const int32_t start = phase;
  const uint64_t before = sum;
  uint64_t cycle = 0;
  do {
    step();
    ++cycle;
  } while (phase != start && cycle < count);
  count -= cycle;
  if (phase == start && count > 0) {
    const uint64_t turn = sum - before;
    sum += count / cycle * turn;
    count %= cycle;
    for (; count > 0; --count) {
      step();
    }
  }
  return sum;
}

// Table-driven states.

int32_t table_min_input(const void* state, uint32_t out_frames) {
  const NewResamplerState* s = poly_state(state);
  if (out_frames == 0) {
    return 0;
  }
  if (s->nextphasetab == nullptr || s->up_factor <= 0 || s->channels <= 0) {
    return RES_ERR_PROCESS_FAIL;  // a record no create made
  }
  // Output k - 1 stands in_pos values plus the advances of k - 1 steps past
  // the first window; a block makes every output that starts inside it.
  const int32_t c = s->channels;
  const uint64_t adv = advance_of_steps(s->nextphasetab, s->up_factor, s->phase,
                                        static_cast<uint64_t>(out_frames) - 1);
  uint64_t n = static_cast<uint64_t>(s->in_pos / c) + adv + 1;
  if (c == 2) {
    n += n & 1u;  // two-channel blocks are even
  }
  return n > static_cast<uint64_t>(INT32_MAX) ? RES_ERR_INVALID_SAMPLES : static_cast<int32_t>(n);
}

int32_t table_reset(void* state) {
  auto* s = static_cast<NewResamplerState*>(state);
  if (s->work_buf == nullptr && s->wide_buf == nullptr) {
    return RES_ERR_PROCESS_FAIL;  // a record no create made
  }
  RES_new_resample_flush(s);
  return 0;
}

// The route a converter took, in the words of the route table: the table row
// it filters with, or none for a wrapped linear converter. Left empty for a
// converter of rates or channels outside the defined routing (one an
// engine-level create made).
void describe_route(bool table_driven, ZirResamplerInfo* info) {
  if (!is_accepted_in_rate(info->in_rate) || !is_accepted_out_rate(info->out_rate) ||
      (info->channels != 1 && info->channels != 2)) {
    return;
  }
  if (!table_driven) {
    std::snprintf(info->route, sizeof info->route, "no table row for this pair");
  } else if (poly_route_row(info->in_rate, info->out_rate, false, info->route, sizeof info->route) <
             0) {
    poly_route_row(info->in_rate, info->out_rate, true, info->route, sizeof info->route);
  }
}

int32_t table_describe(const void* state, ZirResamplerInfo* info) {
  const NewResamplerState* s = poly_state(state);
  if (s->up_factor <= 0 || s->down_factor <= 0) {
    return RES_ERR_PROCESS_FAIL;  // a record no create made
  }
  info->in_rate = s->in_rate;
  info->out_rate = s->out_rate;
  info->channels = s->channels;
  info->engine_id = ZIR_ENGINE_POLYPHASE;
  std::snprintf(info->engine, sizeof info->engine, "polyphase");
  std::snprintf(info->filter, sizeof info->filter, "%d taps per phase, %d phases",
                static_cast<int>(s->taps), static_cast<int>(s->up_factor));
  // Every output sums a past-side and a future-side row.
  info->taps = 2 * s->taps;
  info->up = s->up_factor;
  info->down = s->down_factor;
  // A fresh state's first output lies taps - 1/(2L) input frames before the
  // first input frame; in output frames that is (2 * taps * L - 1) / (2 * M).
  info->delay_num = 2 * s->taps * s->up_factor - 1;
  info->delay_den = 2 * s->down_factor;
  info->block_multiple = s->channels == 2 ? 2 : 1;
  info->process_block_multiple = info->block_multiple;
  info->max_block = RES_MAX_BLOCK_FRAMES;
  // Its own bytes plus the shared schedule it uses, as the high-quality
  // engine counts its shared table.
  info->allocated_bytes = sizeof(NewResamplerState) +
                          static_cast<uint64_t>(kWorkBufValues) *
                              (uses_wide_path(s) ? sizeof(int32_t) : sizeof(int16_t)) +
                          (s->schedule != nullptr ? s->schedule->bytes : 0);
  describe_route(true, info);
  return 0;
}

// Delegating states (a wrapped linear-interpolation converter).

int32_t deleg_min_input(const void* state, uint32_t out_frames) {
  const LinearSrcState* l = poly_state(state)->linear_src;
  if (out_frames == 0) {
    return 0;
  }
  if (l == nullptr) {
    return RES_ERR_PROCESS_FAIL;  // a record no create made
  }
  uint64_t n = out_frames;  // equal rates copy
  if (l->in_rate != l->out_rate) {
    // Output k stands at phase_acc + k * in_rate (in 1/out_rate of an input
    // period) and comes with input frame floor of that over out_rate.
    const uint64_t last =
        static_cast<uint64_t>(static_cast<uint32_t>(l->phase_acc)) +
        (static_cast<uint64_t>(out_frames) - 1) * static_cast<uint32_t>(l->in_rate);
    n = last / static_cast<uint32_t>(l->out_rate) + 1;
  }
  return n > static_cast<uint64_t>(INT32_MAX) ? RES_ERR_INVALID_SAMPLES : static_cast<int32_t>(n);
}

int32_t deleg_reset(void* state) {
  LinearSrcState* l = static_cast<NewResamplerState*>(state)->linear_src;
  if (l == nullptr) {
    return RES_ERR_PROCESS_FAIL;  // a record no create made
  }
  linear_src_reset(l);
  return 0;
}

int32_t deleg_describe(const void* state, ZirResamplerInfo* info) {
  const NewResamplerState* s = poly_state(state);
  const LinearSrcState* l = s->linear_src;
  if (l == nullptr) {
    return RES_ERR_PROCESS_FAIL;  // a record no create made
  }
  const int32_t a = res::common_divisor(l->in_rate, l->out_rate);
  info->in_rate = l->in_rate;
  info->out_rate = l->out_rate;
  info->channels = s->deleg_channels;
  info->engine_id = ZIR_ENGINE_LINEAR;
  std::snprintf(info->engine, sizeof info->engine,
                "linear interpolation (wrapped by the polyphase engine)");
  std::snprintf(info->filter, sizeof info->filter,
                "2 taps (a straight line between neighbouring frames)");
  info->taps = 2;
  info->up = l->out_rate / a;
  info->down = l->in_rate / a;
  // Each output stands for the instant one input frame before its position:
  // the stream runs one input frame late.
  info->delay_num = info->up;
  info->delay_den = info->down;
  info->block_multiple = 1;
  info->process_block_multiple = 1;
  info->max_block = RES_MAX_BLOCK_FRAMES;
  info->allocated_bytes = sizeof(NewResamplerState) + linear_src_allocated_bytes(l) +
                          (s->deleg_channels == 2 ? static_cast<uint64_t>(kMaxBlockValues) *
                                                        (s->deleg_bit_width == 16 ? 2u : 4u)
                                                  : 0u);
  describe_route(false, info);
  return 0;
}

void poly_free(void* state) { RES_new_resampler_free(static_cast<NewResamplerState*>(state)); }

// Name of a built-in coefficient table or of a mid array.
const char* coefficient_name(const int16_t* filttab) {
  struct Named {
    const int16_t* table;
    const char* name;
  };
  static const Named kGood[] = {
      {RES_g_res_8_11_good_filttab, "RES_g_res_8_11_good_filttab"},
      {RES_g_res_8_12_good_filttab, "RES_g_res_8_12_good_filttab"},
      {RES_g_res_8_16_good_filttab, "RES_g_res_8_16_good_filttab"},
      {RES_g_res_8_24_good_filttab, "RES_g_res_8_24_good_filttab"},
      {RES_g_res_8_32_good_filttab, "RES_g_res_8_32_good_filttab"},
      {RES_g_res_8_48_good_filttab, "RES_g_res_8_48_good_filttab"},
      {RES_g_res_11_12_good_filttab, "RES_g_res_11_12_good_filttab"},
      {RES_g_res_12_16_good_filttab, "RES_g_res_12_16_good_filttab"},
      {RES_g_res_12_32_good_filttab, "RES_g_res_12_32_good_filttab"},
      {RES_g_res_48_48_good_filttab, "RES_g_res_48_48_good_filttab"},
  };
  for (const Named& n : kGood) {
    if (n.table == filttab) return n.name;
  }
  for (const MidTableSymbol& m : g_res_mid_symbols) {
    if (filttab != nullptr && *m.slot == filttab) return m.name;
  }
  return "?";
}

}  // namespace

// process, the bound and free are the engine's exported functions, which
// tell the two forms apart themselves.
const ResEngineOps g_res_polyphase_ops = {
    poly_process,   poly_max_output, table_min_input, table_reset,
    table_describe, poly_free,       nullptr,         true,
};

const ResEngineOps g_res_delegating_ops = {
    poly_process,   poly_max_output, deleg_min_input, deleg_reset,
    deleg_describe, poly_free,       nullptr,         true,
};

int32_t poly_route_row(int32_t in_rate, int32_t out_rate, bool mid, char* text, std::size_t size) {
  if (in_rate >= out_rate) {
    return -1;
  }
  const RateTableEntry* good = RES_ra_init_resampler_rat(in_rate, out_rate, false);
  const RateTableEntry* row = mid ? (good == nullptr && ext_lib_is_open()
                                         ? RES_ra_init_resampler_rat(in_rate, out_rate, true)
                                         : nullptr)
                                  : good;
  if (row == nullptr) {
    return -1;
  }
  const RateTableEntry* base = mid ? g_res_mid_rate_table : g_res_good_rate_table;
  const int32_t index = static_cast<int32_t>(row - base);
  std::snprintf(text, size, "%s row %d (%d -> %d Hz), coefficients %s%s", mid ? "mid" : "good",
                static_cast<int>(index), static_cast<int>(row->in_rate),
                static_cast<int>(row->out_rate), coefficient_name(row->filttab),
                mid ? " from libmulo_RES_ext.so" : "");
  return index;
}

}  // namespace res
