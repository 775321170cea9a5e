// SPDX-License-Identifier: MIT
// Building the per-period schedule and its scalar loops (the reference of
// the vector forms).
#include "linear/linear_schedule.h"

#include <cstdlib>
#include <numeric>

namespace res {
namespace linear {
namespace {

// x^-1 mod m for gcd(x, m) = 1 (m >= 1).
int32_t inverse_mod(int32_t x, int32_t m) {
  // Extended Euclid: each remainder r stays congruent to t * x mod m, so when r1 reaches 0, r0 is
  // the gcd 1 and t0 the inverse. For x = 2, m = 3 the loop ends with t0 = -1, returned as 2 (2 *
  // 2 = 4 = 1 mod 3). With m = 1 it does not run and the result is 0.
  int64_t r0 = m, r1 = x % m, t0 = 0, t1 = 1;
  while (r1 != 0) {
    const int64_t q = r0 / r1;
    const int64_t r2 = r0 - q * r1;
    const int64_t t2 = t0 - q * t1;
    r0 = r1;
    r1 = r2;
    t0 = t1;
    t1 = t2;
  }
  const int64_t inv = t0 % m;
  return static_cast<int32_t>(inv < 0 ? inv + m : inv);
}

// Unlike the vector loops, this one cuts each run at the end of the pass, so it never reads the
// pad entries.
template <int32_t kChannels, typename Sample>
void run_scalar(const LinearSchedule& sc, const void* in_v, void* out_v, int32_t j0, int32_t base,
                int32_t count, int32_t /*frames*/) {
  const auto* in = static_cast<const Sample*>(in_v);
  auto* out = static_cast<Sample*>(out_v);
  int32_t j = j0;
  while (count > 0) {
    // One pass from entry j up to the end of the pass (or of the block).
    const int32_t run = count < sc.pass - j ? count : sc.pass - j;
    out = schedule_frames<kChannels>(sc, in, out, j, base, run);
    count -= run;
    j = 0;
    // The offsets in a pass count from its own first frame, so the same tables serve the next pass
    // once base has moved on.
    base += sc.pass_advance;
  }
}

// Largest input advance over k outputs from any entry of the pass.
int64_t max_spread(int32_t in_rate, int32_t out_rate, int32_t pass, int32_t k) {
  int64_t spread = 0;
  for (int64_t e = 0; e < pass; ++e) {
    // The floors make the advance depend on the entry, hence the scan: at 3:2 and k = 7, entry 0
    // advances 10 frames but entry 1 advances 12 - 1 = 11.
    const int64_t d = (e + k) * in_rate / out_rate - e * in_rate / out_rate;
    spread = d > spread ? d : spread;
  }
  return spread;
}

}  // namespace

// Any width other than 16 runs as int32 samples, and any channel count other than 1 or 2 takes the
// kChannels = 0 instance.
LinearRunFn scalar_run(int32_t bit_width, int32_t channels) {
  if (bit_width == 16) {
    return channels == 1   ? run_scalar<1, int16_t>
           : channels == 2 ? run_scalar<2, int16_t>
                           : run_scalar<0, int16_t>;
  }
  return channels == 1   ? run_scalar<1, int32_t>
         : channels == 2 ? run_scalar<2, int32_t>
                         : run_scalar<0, int32_t>;
}

}  // namespace linear

// The scalar form's loop serves every value; it reads no vector weights.
namespace {
const linear::LinearFormSet kScalarSet = {linear::scalar_run, false, nullptr};
}  // namespace
MULO_RES_REGISTER_FORM_SET(linear::LinearFormSet, kFormScalar, kScalarSet)

namespace linear {

// Writes four tables one after another, stride words apart, pad included, because a vector step
// may run past the end of the pass.
void fill_madd_lanes(LinearSchedule& sc) {
  const int32_t ch = sc.channels;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(sc.pass + kPad) * ch;
  for (int32_t e = 0; e < sc.pass + kPad; ++e) {
    const int32_t wo = sc.w_old[e];
    const int32_t wn = sc.w_new[e];
    // w = h * 2^16 + l with l signed: h = (w - l) / 2^16 stays below 2^15.
    const int32_t lo_old = static_cast<int16_t>(static_cast<uint32_t>(wo) & 0xFFFFu);
    const int32_t lo_new = static_cast<int16_t>(static_cast<uint32_t>(wn) & 0xFFFFu);
    // The division is exact. For w = 98304 the low half reads as -32768, so h = 131072 / 65536 = 2
    // and 2 * 65536 - 32768 gives w back.
    const int32_t hi_old = (wo - lo_old) / 65536;
    const int32_t hi_new = (wn - lo_new) / 65536;
    // The older value's weights sit in the lower half and the newer one's in the upper, the other
    // half zero. lo_old can be negative and needs the mask; hi_old is never negative, so its upper
    // half is already clear.
    const int32_t words[kMaddLaneWords] = {
        static_cast<int32_t>(static_cast<uint32_t>(lo_old) & 0xFFFFu),
        hi_old,
        static_cast<int32_t>(static_cast<uint32_t>(lo_new) << 16),
        static_cast<int32_t>(static_cast<uint32_t>(hi_new) << 16),
    };
    for (int32_t k = 0; k < kMaddLaneWords; ++k) {
      // Each word is repeated per channel, since the channels of a frame share its weights.
      for (int32_t c = 0; c < ch; ++c) {
        sc.lanes[k * stride + static_cast<std::ptrdiff_t>(e) * ch + c] = words[k];
      }
    }
  }
}

// The tables all lie inside block, so one free releases them, and the reset drops the pointers
// into it.
void schedule_free(LinearSchedule& sc) {
  std::free(sc.block);
  sc = LinearSchedule{};
}

// Any early return after the old schedule is freed leaves sc empty; run is set last, once every
// table is filled.
void schedule_update(LinearSchedule& sc, KernelForm form, int32_t in_rate, int32_t out_rate,
                     int32_t recip, int32_t bit_width, int32_t channels) {
  if (sc.run != nullptr && sc.form == form && sc.in_rate == in_rate && sc.out_rate == out_rate &&
      sc.recip == recip && sc.bit_width == bit_width && sc.channels == channels) {
    return;
  }
  schedule_free(sc);
  if (in_rate <= 0 || out_rate <= 0 || in_rate == out_rate || channels < 1) {
    return;
  }
  const int32_t g = std::gcd(in_rate, out_rate);
  const int32_t period = out_rate / g;
  if (period > kMaxPeriod) {
    return;
  }
  // The pass is the smallest whole number of periods that reaches kMinPass entries.
  const int32_t reps = (kMinPass + period - 1) / period;
  const int32_t pass = reps * period;
  const int32_t entries = pass + kPad;

  const LinearFormSet& set = pick_form_set<LinearFormSet>(form);
  LinearRunFn run = set.run(bit_width, channels);
  const bool lanes = run != nullptr && set.madd_lanes;
  if (run == nullptr) {
    run = scalar_run(bit_width, channels);
  }

  // Weights as the frame-by-frame loop forms them; a pair whose products
  // leave int32 keeps that loop.
  int32_t max_weight = 0;
  // Both rates are multiples of g, so these are the only phases that occur: 44100 to 48000 has g =
  // 300 and 160 of them.
  for (int64_t phi = 0; phi < out_rate; phi += g) {
    const int64_t wn = int64_t{recip} * phi;
    const int64_t wo = int64_t{recip} * (out_rate - phi);
    if (wn > INT32_MAX || wo > INT32_MAX || wn < 0 || wo < 0) {
      return;
    }
    const int32_t larger = static_cast<int32_t>(wn > wo ? wn : wo);
    max_weight = larger > max_weight ? larger : max_weight;
  }
  const bool vector_weights = lanes && max_weight <= kMaddMaxWeight;
  // Only forms that read the madd lanes fall back here; others use w_old and w_new directly and
  // keep their loop.
  if (lanes && !vector_weights) {
    run = scalar_run(bit_width, channels);
  }

  const std::size_t scalar_words = 3 * static_cast<std::size_t>(entries);
  const std::size_t lane_words = vector_weights ? static_cast<std::size_t>(kMaddLaneWords) *
                                                      static_cast<std::size_t>(entries) *
                                                      static_cast<std::size_t>(channels)
                                                : 0;
  // Eight outputs from one load span 7 steps; two loads of four outputs span 3 each.
  const bool mono_whole =
      channels == 1 && max_spread(in_rate, out_rate, pass, 7) <= kAvx2MonoSpread;
  const bool mono_split =
      channels == 1 && !mono_whole && max_spread(in_rate, out_rate, pass, 3) <= kAvx2MonoSpread;
  const bool window = vector_weights && set.fill_window != nullptr &&
                      (channels == 1 ? mono_whole || mono_split
                                     : max_spread(in_rate, out_rate, pass, 3) <= kAvx2StereoSpread);
  const std::size_t window_bytes =
      window ? static_cast<std::size_t>(kAvx2WindowBytes) * static_cast<std::size_t>(entries) : 0;
  // The byte table comes last, so the int32 tables before it stay aligned.
  const std::size_t bytes = (scalar_words + lane_words) * sizeof(int32_t) + window_bytes;
  auto* block = static_cast<int32_t*>(std::malloc(bytes));
  if (block == nullptr) {
    return;
  }

  sc.in_rate = in_rate;
  sc.out_rate = out_rate;
  sc.recip = recip;
  sc.bit_width = bit_width;
  sc.channels = channels;
  sc.gcd = g;
  sc.period = period;
  // Entry j has phase index j * (in_rate / g) mod period, which this inverse undoes: at 2:3 entry
  // 1 has phase 2, and 2 * 2 mod 3 = 1.
  sc.inv_step = inverse_mod(in_rate / g, period);
  sc.pass = pass;
  // A pass holds whole periods, so this advance is an exact integer and base gathers no rounding
  // error.
  sc.pass_advance = static_cast<int32_t>(int64_t{reps} * (in_rate / g));
  sc.form = form;
  sc.block = block;
  sc.bytes = bytes;
  sc.off = block;
  sc.w_new = block + entries;
  sc.w_old = block + 2 * entries;
  sc.lanes = vector_weights ? block + scalar_words : nullptr;
  sc.window = window ? reinterpret_cast<uint8_t*>(block + scalar_words + lane_words) : nullptr;
  sc.window_split = window && mono_split ? 1 : 0;
  // Pad entries continue the sequence: off[pass + i] is pass_advance + off[i] with the same
  // weights, so a step may cross the end of the pass before j wraps.
  for (int32_t j = 0; j < entries; ++j) {
    const int64_t pos = int64_t{j} * in_rate;
    const int32_t phi = static_cast<int32_t>(pos % out_rate);
    sc.off[j] = static_cast<int32_t>(pos / out_rate);
    sc.w_new[j] = static_cast<int32_t>(int64_t{recip} * phi);
    sc.w_old[j] = static_cast<int32_t>(int64_t{recip} * (out_rate - phi));
  }
  if (vector_weights) {
    fill_madd_lanes(sc);
  }
  // Must follow the loop above, as the window entries are derived from off and window_split.
  if (window) {
    set.fill_window(sc);
  }
  sc.run = run;
}

}  // namespace linear
}  // namespace res
