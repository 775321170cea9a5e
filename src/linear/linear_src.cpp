// SPDX-License-Identifier: MIT
// Linear-interpolation converter.
//
// Each output frame is a straight line between two consecutive input frames.
// The position of the next output is an integer phase in units of 1/out_rate
// of an input period, so the stream never drifts; the interpolation weights
// are that phase times a Q30 reciprocal of out_rate, which replaces a division
// per output frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/res_cpu.h"
#include "core/res_diag.h"
#include "linear/linear_arith.h"
#include "linear/linear_schedule.h"
#include "linear/linear_src_state.h"
#include "mulo_res_linear.h"

namespace res {

const int32_t linear_src_recip_rates[kLinearRecipCount] = {
    8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000};

const int32_t RES_linear_src_recip_tab[kLinearRecipCount] = {
    134217, 97391, 89478, 67109, 48696, 44739, 33554, 24348, 22369, 12174, 11185, 5592};

int32_t linear_src_recip_for_rate(int32_t out_rate) {
  for (int i = 0; i < kLinearRecipCount; ++i) {
    if (linear_src_recip_rates[i] == out_rate) {
      return RES_linear_src_recip_tab[i];
    }
  }
  // Any other rate gets the exact Q30 reciprocal, rounded down, so that the
  // two weights still sum to 2^30 (within one unit per Hz of out_rate).
  return static_cast<int32_t>((int32_t{1} << 30) / out_rate);
}

namespace {

bool linear_params_valid(int32_t in_rate, int32_t out_rate, int32_t channels) {
  return in_rate >= 1 && in_rate <= kLinearMaxRate && out_rate >= 1 && out_rate <= kLinearMaxRate &&
         channels >= 1 && channels <= kLinearMaxChannels;
}

// Writes every output frame that lies between input frames prev and cur,
// advancing the phase; returns the next output position. prev is either the
// stored last frame (int32 values) or the previous frame of the block.
template <int32_t kChannels, typename Sample, typename Prev>
inline Sample* emit_frames(const Prev* prev, const Sample* cur, int32_t channels, int32_t in_rate,
                           int32_t out_rate, int32_t recip, int32_t& phase, Sample* out) {
  const int32_t ch = kChannels > 0 ? kChannels : channels;
  int32_t phi = phase;
  while (phi < out_rate) {
    // 0 <= phi < out_rate and recip * out_rate stays close to 2^30, so both
    // weights are below 2^31.
    const int32_t w_new = recip * phi;
    const int32_t w_old = recip * (out_rate - phi);
    for (int32_t c = 0; c < ch; ++c) {
      out[c] = linear::lerp_value<Sample>(static_cast<int32_t>(prev[c]),
                                          static_cast<int32_t>(cur[c]), w_old, w_new);
    }
    out += ch;
    phi += in_rate;
  }
  phase = phi - out_rate;
  return out;
}

template <int32_t kChannels, typename Sample>
int32_t convert(LinearSrcState* s, const Sample* in, Sample* out, int32_t in_samps) {
  const int32_t ch = kChannels > 0 ? kChannels : s->channels;
  const int32_t in_rate = s->in_rate;
  const int32_t out_rate = s->out_rate;
  const int32_t recip = s->recip;
  int32_t phase = s->phase_acc;
  Sample* o = out;

  // The first input frame pairs with the last frame of the previous block.
  o = emit_frames<kChannels>(s->last_frame, in, ch, in_rate, out_rate, recip, phase, o);
  for (int32_t k = 1; k < in_samps; ++k) {
    const Sample* cur = in + static_cast<std::size_t>(k) * static_cast<std::size_t>(ch);
    o = emit_frames<kChannels>(cur - ch, cur, ch, in_rate, out_rate, recip, phase, o);
  }

  const Sample* last = in + static_cast<std::size_t>(in_samps - 1) * static_cast<std::size_t>(ch);
  for (int32_t c = 0; c < ch; ++c) {
    s->last_frame[c] = static_cast<int32_t>(last[c]);
  }
  s->phase_acc = phase;
  return static_cast<int32_t>((o - out) / ch);
}

template <typename Sample>
int32_t convert_any(LinearSrcState* s, const void* in, void* out, int32_t in_samps) {
  const auto* src = static_cast<const Sample*>(in);
  auto* dst = static_cast<Sample*>(out);
  switch (s->channels) {
    case 1:
      return convert<1>(s, src, dst, in_samps);
    case 2:
      return convert<2>(s, src, dst, in_samps);
    default:
      return convert<0>(s, src, dst, in_samps);
  }
}

// The converter as allocated: the record, then its schedule.
struct LinearSrcBox {
  LinearSrcState state;
  KernelForm form;  // instruction set taken at create
  linear::LinearSchedule sched;
};

LinearSrcBox* box_of(LinearSrcState* s) { return reinterpret_cast<LinearSrcBox*>(s); }
const LinearSrcBox* box_of(const LinearSrcState* s) {
  return reinterpret_cast<const LinearSrcBox*>(s);
}

// The same block through the schedule. The outputs between the stored last
// frame and frame 0 come from the frame-by-frame step; the rest lie between
// frames q and q + 1 of the block with q = floor(X_n / out_rate) for
// X_n = phase + n * in_rate (phase after that step, from frame 0), which is
// what the schedule lists, and the loop stops where q would reach the last
// frame. Returns -1 when the schedule does not cover the state (rates or
// format changed behind it, or a phase off the period's grid).
template <typename Sample>
int32_t convert_scheduled(LinearSrcBox* box, const Sample* in, Sample* out, int32_t in_samps) {
  LinearSrcState* s = &box->state;
  const linear::LinearSchedule& sc = box->sched;
  if (sc.run == nullptr || sc.in_rate != s->in_rate || sc.out_rate != s->out_rate ||
      sc.recip != s->recip || sc.bit_width != s->bit_width || sc.channels != s->channels ||
      s->phase_acc < 0 || s->phase_acc % sc.gcd != 0) {
    return -1;
  }
  const int32_t ch = s->channels;
  const int64_t in_rate = s->in_rate;
  const int64_t out_rate = s->out_rate;
  int32_t phase = s->phase_acc;
  Sample* o = emit_frames<0>(s->last_frame, in, ch, s->in_rate, s->out_rate, s->recip, phase, out);

  int64_t end_phase = phase;
  if (in_samps > 1) {
    const int64_t limit = (in_samps - int64_t{1}) * out_rate;
    const int64_t count = phase < limit ? (limit - phase - 1) / in_rate + 1 : 0;
    if (count > 0) {
      // Entry whose phase is phase mod out_rate: (r / g) = j * M mod L.
      const int64_t r = phase % out_rate;
      const int32_t j0 = static_cast<int32_t>((r / sc.gcd) * sc.inv_step % sc.period);
      const int32_t base = static_cast<int32_t>(phase / out_rate) - sc.off[j0];
      sc.run(sc, in, o, j0, base, static_cast<int32_t>(count), in_samps);
      o += count * ch;
    }
    end_phase = phase + count * in_rate - limit;
  }

  const Sample* last = in + static_cast<std::size_t>(in_samps - 1) * static_cast<std::size_t>(ch);
  for (int32_t c = 0; c < ch; ++c) {
    s->last_frame[c] = static_cast<int32_t>(last[c]);
  }
  s->phase_acc = static_cast<int32_t>(end_phase);
  return static_cast<int32_t>((o - out) / ch);
}

template <typename Sample>
int32_t convert_block(LinearSrcState* s, const void* in, void* out, int32_t in_samps) {
  const int32_t r = convert_scheduled(box_of(s), static_cast<const Sample*>(in),
                                      static_cast<Sample*>(out), in_samps);
  return r >= 0 ? r : convert_any<Sample>(s, in, out, in_samps);
}

void configure(LinearSrcState* s, int32_t in_rate, int32_t out_rate, int32_t bit_width,
               int32_t channels) {
  s->bit_width = bit_width;
  s->channels = channels;
  s->in_rate = in_rate;
  s->cfg_in_rate = in_rate;
  s->out_rate = out_rate;
  s->phase_acc = 0;
  s->pending = 0;
  s->reserved = 0;
  s->recip = linear_src_recip_for_rate(out_rate);
  for (int32_t c = 0; c < channels; ++c) {
    s->last_frame[c] = 0;
  }
  LinearSrcBox* box = box_of(s);
  linear::schedule_update(box->sched, box->form, in_rate, out_rate, s->recip, bit_width, channels);
}

}  // namespace

int32_t linear_src_process_unscheduled(LinearSrcState* s, const void* in, void* out,
                                       int32_t in_samps) {
  if (in_samps <= 0 || s == nullptr || in == nullptr || out == nullptr) {
    return 0;
  }
  if (s->in_rate == s->out_rate) {
    return RES_linear_src_process_frame(s, in, out, in_samps);
  }
  return s->bit_width == 16 ? convert_any<int16_t>(s, in, out, in_samps)
                            : convert_any<int32_t>(s, in, out, in_samps);
}

const linear::LinearSchedule* linear_src_schedule(const LinearSrcState* s) {
  return &box_of(s)->sched;
}

uint64_t linear_src_allocated_bytes(const LinearSrcState* s) {
  return sizeof(LinearSrcBox) + box_of(s)->sched.bytes;
}

void linear_src_reset(LinearSrcState* s) {
  configure(s, s->in_rate, s->out_rate, s->bit_width, s->channels);
}

}  // namespace res

extern "C" {

void RES_linear_src_create(LinearSrcState** handle_out, int32_t in_rate, int32_t out_rate,
                           int32_t bit_width, int32_t channels) {
  if (handle_out == nullptr) {
    return;
  }
  *handle_out = nullptr;
  // The record holds at most ten channels; a rate outside 1..192000 is refused.
  if (!res::linear_params_valid(in_rate, out_rate, channels)) {
    return;
  }
  auto* box = static_cast<res::LinearSrcBox*>(std::calloc(1, sizeof(res::LinearSrcBox)));
  if (box == nullptr) {
    return;
  }
  // Without a schedule (no memory for it) the frame-by-frame loop serves.
  box->form = res::select_kernel_form();
  res::configure(&box->state, in_rate, out_rate, bit_width, channels);
  *handle_out = &box->state;
}

void RES_linear_src_destroy(LinearSrcState* handle) {
  if (handle == nullptr) {
    return;
  }
  res::LinearSrcBox* box = res::box_of(handle);
  res::linear::schedule_free(box->sched);
  std::free(box);
}

int32_t RES_linear_src_get_max_output_num(const LinearSrcState* handle, int32_t in_samps) {
  if (handle == nullptr) {
    res::diag(res::msg::kLinearNullHandle);
    return -1;
  }
  // No output comes from an empty or negative block.
  if (in_samps < 0) {
    return 0;
  }
  // A block of n frames yields at most ceil(n * out_rate / in_rate) frames
  // whatever the phase. The product is taken in 64 bits so that no block
  // size wraps it into a bound that is too small.
  const uint64_t out_rate = static_cast<uint32_t>(handle->out_rate);
  const uint64_t in_rate = static_cast<uint32_t>(handle->cfg_in_rate);
  uint64_t bound = out_rate * static_cast<uint64_t>(in_samps) / in_rate;
  if (out_rate % in_rate != 0) {
    bound += 1;
  }
  return bound > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(bound);
}

int32_t RES_linear_src_check_update(const LinearSrcState* handle, int32_t in_rate, int32_t out_rate,
                                    int32_t bit_width, int32_t channels) {
  // No converter was made for any values.
  if (handle == nullptr) {
    return 1;
  }
  const bool same = handle->bit_width == bit_width && handle->channels == channels &&
                    handle->cfg_in_rate == in_rate && handle->out_rate == out_rate;
  return same ? 0 : 1;
}

void RES_linear_src_update_change(LinearSrcState* handle, int32_t in_rate, int32_t out_rate,
                                  int32_t bit_width, int32_t channels) {
  if (handle == nullptr ||
      RES_linear_src_check_update(handle, in_rate, out_rate, bit_width, channels) == 0) {
    return;
  }
  // Values that create would refuse leave the converter as it was: a zero
  // rate would divide by zero or never advance the phase, and more than ten
  // channels do not fit the record.
  if (!res::linear_params_valid(in_rate, out_rate, channels)) {
    return;
  }
  res::configure(handle, in_rate, out_rate, bit_width, channels);
}

int32_t RES_linear_src_check_do_src(const LinearSrcState* handle) {
  if (handle == nullptr) {
    return 0;
  }
  return (handle->in_rate != handle->out_rate || handle->pending != 0) ? 1 : 0;
}

int32_t RES_linear_src_process_frame(LinearSrcState* handle, const void* in, void* out,
                                     int32_t in_samps) {
  // A missing converter or buffer is treated like an empty block: nothing is
  // read or written.
  if (in_samps <= 0 || handle == nullptr || in == nullptr || out == nullptr) {
    return 0;
  }
  const bool narrow = handle->bit_width == 16;
  if (handle->in_rate == handle->out_rate) {
    const std::size_t bytes = static_cast<std::size_t>(in_samps) *
                              static_cast<std::size_t>(handle->channels) *
                              (narrow ? sizeof(int16_t) : sizeof(int32_t));
    std::memmove(out, in, bytes);
    return in_samps;
  }
  return narrow ? res::convert_block<int16_t>(handle, in, out, in_samps)
                : res::convert_block<int32_t>(handle, in, out, in_samps);
}

}  // extern "C"
