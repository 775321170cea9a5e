// SPDX-License-Identifier: MIT
// Polyphase state lifecycle: create (table-driven or delegating),
// reconfiguration, flush, check and free.
#include "polyphase/poly_state.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/res_bounded_mem.h"
#include "core/res_cpu.h"
#include "core/res_diag.h"
#include "mulo_res_linear.h"
#include "mulo_res_polyphase.h"
#include "polyphase/poly_ext_lib.h"
#include "polyphase/poly_forms.h"
#include "polyphase/poly_fraction.h"
#include "polyphase/poly_ops.h"
#include "polyphase/poly_rate_table.h"
#include "polyphase/poly_record.h"
#include "polyphase/poly_schedule.h"

namespace res {

void bind_block16(NewResamplerState* s) {
  // Taps come from the rate tables: 16, or 8 (mid rows and the 48000/48000 row).
  s->block16 = uses_wide_path(s) || (s->channels != 1 && s->channels != 2)
                   ? nullptr
                   : pick_form_set<Poly16BlockSet>(s->kernel_form)
                         .fn[s->taps == 16 ? 1 : 0][s->channels - 1];
}

void reset_phase(NewResamplerState* s) {
  const int32_t up = s->up_factor;
  const int32_t down = s->down_factor;
  const int32_t into_zero = (up - down % up) % up;
  s->phase = 0;
  s->in_pos = 0;
  s->phase_row = s->filttab;
  s->mirror_row = s->filttab + s->taps * step_mirror_row(s->nextphasetab[into_zero]);
}

namespace {

// Points the write position of the buffer in use hist_count values past its start.
void set_write_pos(NewResamplerState* s) {
  if (uses_wide_path(s)) {
    s->wide_write_pos = s->wide_buf + s->hist_count;
  } else {
    s->write_pos = s->work_buf + s->hist_count;
  }
}

// After a change of hist_count: the newest min(old, new) history values end
// up just before the new write position, and whatever is older is zero.
template <typename T>
void keep_newest_history(T* buf, int32_t old_count, int32_t new_count) {
  if (old_count == new_count) {
    return;
  }
  const std::size_t cap = kWorkBufValues * sizeof(T);
  int rc;
  if (new_count < old_count) {
    rc = mem_move_s(buf, cap, buf + (old_count - new_count),
                    static_cast<std::size_t>(new_count) * sizeof(T));
  } else {
    const std::size_t gap = static_cast<std::size_t>(new_count - old_count);
    rc = mem_move_s(buf + gap, cap - gap * sizeof(T), buf,
                    static_cast<std::size_t>(old_count) * sizeof(T));
    if (rc == 0) {
      rc = mem_set_s(buf, cap, 0, gap * sizeof(T));
    }
  }
  if (rc != 0) {
    // Without a coherent history, start the new row from silence.
    static_cast<void>(mem_set_s(buf, cap, 0, static_cast<std::size_t>(new_count) * sizeof(T)));
  }
}

void release_buffers(NewResamplerState* s) {
  std::free(s->work_buf);
  std::free(s->wide_buf);
  s->work_buf = nullptr;
  s->wide_buf = nullptr;
}

// The table-driven form, or nullptr when the pair or an allocation does not
// allow it (*no_memory tells the second).
NewResamplerState* create_table_driven(int32_t in_rate, int32_t out_rate, int32_t channels,
                                       int32_t bit_width, int32_t wide_out, bool* no_memory) {
  const bool lib_open = resampler_open_ext_lib();
  const RateTableEntry* row = RES_ra_init_resampler_rat(in_rate, out_rate, lib_open);
  if (row == nullptr) {
    diag(msg::kNoRateRow);
    ext_lib_close_if_unused();
    return nullptr;
  }
  Fraction f{};
  auto* s = static_cast<NewResamplerState*>(std::calloc(1, sizeof(NewResamplerState)));
  if (s == nullptr ||
      init_resample_fraction(in_rate, out_rate, channels, &f) != FractionResult::kOk) {
    *no_memory = s == nullptr;
    std::free(s);
    ext_lib_close_if_unused();
    return nullptr;
  }
  s->bit_width = bit_width;
  s->wide_out = wide_out;
  s->filttab = row->filttab;
  s->nextphasetab = row->nextphasetab;
  s->taps = row->taps;
  s->hist_count = row->taps * channels * 2;
  s->up_factor = f.up;
  s->down_factor = f.down;
  s->steps_follow_rule = steps_follow_rule(s->nextphasetab, f.up, f.down) ? 1 : 0;
  if (uses_wide_path(s)) {
    s->wide_buf = static_cast<int32_t*>(std::calloc(kWorkBufValues, sizeof(int32_t)));
  } else {
    s->work_buf = static_cast<int16_t*>(std::calloc(kWorkBufValues, sizeof(int16_t)));
  }
  if (s->wide_buf == nullptr && s->work_buf == nullptr) {
    *no_memory = true;
    std::free(s);
    ext_lib_close_if_unused();
    return nullptr;
  }
  set_write_pos(s);
  reset_phase(s);
  s->channels = channels;
  s->in_rate = in_rate;
  s->out_rate = out_rate;
  s->engine_kind = kEnginePolyphase;
  s->kernel_form = select_kernel_form();
  s->ops = &g_res_polyphase_ops;
  s->schedule = poly_schedule_acquire(s);
  bind_block16(s);
  if (lib_open) {
    // Every state made while the library is available keeps it loaded.
    ext_lib_acquire();
    s->ext_ref = 1;
  }
  return s;
}

// A state that only wraps a linear-interpolation converter.
NewResamplerState* create_delegating(int32_t in_rate, int32_t out_rate, int32_t channels,
                                     int32_t bit_width, int32_t wide_out) {
  LinearSrcState* linear = nullptr;
  RES_linear_src_create(&linear, in_rate, out_rate, bit_width, channels);
  if (linear == nullptr) {
    return nullptr;
  }
  auto* s = static_cast<NewResamplerState*>(std::calloc(1, sizeof(NewResamplerState)));
  if (s == nullptr) {
    RES_linear_src_destroy(linear);
    return nullptr;
  }
  s->use_linear = 1;
  s->engine_kind = kEnginePolyphase;
  s->ops = &g_res_delegating_ops;
  s->linear_src = linear;
  s->deleg_channels = channels;
  s->deleg_bit_width = bit_width;
  s->deleg_wide_out = wide_out;
  if (channels == 2) {
    // Planar stereo blocks are interleaved here before the linear converter
    // (which reads interleaved frames) sees them.
    s->deleg_buf =
        std::calloc(kMaxBlockValues, bit_width == 16 ? sizeof(int16_t) : sizeof(int32_t));
    if (s->deleg_buf == nullptr) {
      RES_linear_src_destroy(linear);
      std::free(s);
      return nullptr;
    }
  }
  return s;
}

}  // namespace

NewResamplerState* poly_create(int32_t in_rate, int32_t out_rate, int32_t channels,
                               int32_t bit_width, int32_t wide_out, bool* no_memory) {
  *no_memory = false;
  if (in_rate < out_rate && (channels == 1 || channels == 2) && is_valid_bit_width(bit_width)) {
    NewResamplerState* s =
        create_table_driven(in_rate, out_rate, channels, bit_width, wide_out, no_memory);
    if (s != nullptr || *no_memory) {
      return s;
    }
  }
  return create_delegating(in_rate, out_rate, channels, bit_width, wide_out);
}

}  // namespace res

extern "C" {

NewResamplerState* RES_new_resampler_create(int32_t in_rate, int32_t out_rate, int32_t channels,
                                            int32_t bit_width, int32_t wide_out) {
  bool no_memory = false;
  NewResamplerState* s =
      res::poly_create(in_rate, out_rate, channels, bit_width, wide_out, &no_memory);
  // This entry falls back to the linear form whatever kept the table-driven one from being made.
  return s != nullptr || !no_memory
             ? s
             : res::create_delegating(in_rate, out_rate, channels, bit_width, wide_out);
}

void RES_new_resampler_free(NewResamplerState* state) {
  if (state == nullptr) {
    return;
  }
  if (state->use_linear != 0) {
    RES_linear_src_destroy(state->linear_src);
    std::free(state->deleg_buf);
    std::free(state);
    return;
  }
  res::poly_schedule_release(state->schedule);
  state->schedule = nullptr;
  if (state->ext_ref != 0) {
    res::ext_lib_release();
  }
  res::release_buffers(state);
  std::free(state);
}

int32_t RES_resample_config(NewResamplerState* state, int32_t in_rate, int32_t out_rate) {
  // A delegating state has no tables to move to.
  if (state == nullptr || state->use_linear != 0) {
    return -1;
  }
  if (in_rate != out_rate && (in_rate <= 0 || out_rate <= 0)) {
    return -1;
  }
  res::Fraction f{};
  const res::FractionResult fr =
      res::init_resample_fraction(in_rate, out_rate, state->channels, &f);
  if (fr == res::FractionResult::kBadDivisor) {
    res::diag(res::msg::kBadDivisor, f.divisor);
    return -1;
  }
  if (fr != res::FractionResult::kOk) {
    return -1;
  }
  const res::RateTableEntry* row =
      res::RES_ra_init_resampler_rat(in_rate, out_rate, res::ext_lib_is_open());
  if (row == nullptr) {
    return -1;
  }
  if (res::is_mid_row(row) && state->ext_ref == 0) {
    // The state now filters with one of the library's arrays.
    res::ext_lib_acquire();
    state->ext_ref = 1;
  }
  const int32_t old_hist = state->hist_count;
  state->nextphasetab = row->nextphasetab;
  state->filttab = row->filttab;
  state->taps = row->taps;
  state->hist_count = row->taps * state->channels * 2;
  state->in_rate = in_rate;
  state->out_rate = out_rate;
  state->up_factor = f.up;
  state->down_factor = f.down;
  state->steps_follow_rule = res::steps_follow_rule(state->nextphasetab, f.up, f.down) ? 1 : 0;
  res::reset_phase(state);
  // The new table's schedule is taken before the old one is given back, so
  // that a move onto the same table keeps its schedule.
  const res::PolySchedule* const old_schedule = state->schedule;
  state->schedule = res::poly_schedule_acquire(state);
  res::poly_schedule_release(old_schedule);
  res::bind_block16(state);
  if (res::uses_wide_path(state)) {
    res::keep_newest_history(state->wide_buf, old_hist, state->hist_count);
  } else {
    res::keep_newest_history(state->work_buf, old_hist, state->hist_count);
  }
  res::set_write_pos(state);
  return 0;
}

void RES_new_resample_flush(NewResamplerState* state) {
  if (state == nullptr || state->use_linear != 0) {
    return;
  }
  res::reset_phase(state);
  const std::size_t values = static_cast<std::size_t>(res::kMaxBlockValues + state->hist_count);
  // The fill cannot fail on a buffer of this size; its result is not needed.
  if (res::uses_wide_path(state)) {
    static_cast<void>(res::mem_set_s(state->wide_buf, res::kWorkBufValues * sizeof(int32_t), 0,
                                     values * sizeof(int32_t)));
  } else {
    static_cast<void>(res::mem_set_s(state->work_buf, res::kWorkBufValues * sizeof(int16_t), 0,
                                     values * sizeof(int16_t)));
  }
  res::set_write_pos(state);
}

int32_t RES_new_resampler_check(const NewResamplerState* state, int32_t in_rate, int32_t out_rate,
                                int32_t channels, int32_t bit_width) {
  if (state == nullptr) {
    return RES_ERR_NULL_HANDLE;
  }
  if (state->use_linear != 0) {
    return RES_linear_src_check_update(state->linear_src, in_rate, out_rate, bit_width, channels);
  }
  const bool same = state->in_rate == in_rate && state->out_rate == out_rate &&
                    state->channels == channels && state->bit_width == bit_width;
  return same ? 0 : 1;
}

}  // extern "C"
