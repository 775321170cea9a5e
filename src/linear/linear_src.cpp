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

#include "core/res_diag.h"
#include "linear/linear_src_state.h"
#include "mulo_res_linear.h"

// The upper word of a signed 64-bit product is taken with an arithmetic shift.
static_assert((static_cast<int64_t>(-1) >> 1) == -1, "arithmetic right shift required");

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

// Upper word of the signed 64-bit product x * w: floor(x * w / 2^32).
inline int32_t mul_hi32(int32_t x, int32_t w) {
  return static_cast<int32_t>((static_cast<int64_t>(x) * w) >> 32);
}

inline int32_t clamp16(int32_t v) {
  if (v > INT16_MAX) {
    return INT16_MAX;
  }
  if (v < INT16_MIN) {
    return INT16_MIN;
  }
  return v;
}

// Interpolated sum v (about a quarter of the 16-bit result) to the stored sample.
template <typename Sample>
Sample to_sample(int32_t v);

template <>
inline int16_t to_sample<int16_t>(int32_t v) {
  // |v| stays below 2^14, so 4 * v cannot overflow.
  return static_cast<int16_t>(clamp16(4 * v));
}

template <>
inline int32_t to_sample<int32_t>(int32_t v) {
  // The 16-bit result goes into the upper half of the word; the clamped
  // values 32767 * 65536 and -32768 * 65536 both fit in int32.
  return clamp16(v >> 14) * 65536;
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
      const int32_t v = mul_hi32(static_cast<int32_t>(cur[c]), w_new) +
                        mul_hi32(static_cast<int32_t>(prev[c]), w_old);
      out[c] = to_sample<Sample>(v);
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
}

}  // namespace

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
  auto* s = static_cast<LinearSrcState*>(std::calloc(1, sizeof(LinearSrcState)));
  if (s == nullptr) {
    return;
  }
  res::configure(s, in_rate, out_rate, bit_width, channels);
  *handle_out = s;
}

void RES_linear_src_destroy(LinearSrcState* handle) { std::free(handle); }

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
  return narrow ? res::convert_any<int16_t>(handle, in, out, in_samps)
                : res::convert_any<int32_t>(handle, in, out, in_samps);
}

}  // extern "C"
