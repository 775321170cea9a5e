// SPDX-License-Identifier: MIT
#include "hq/hq_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "core/res_form_sets.h"
#include "hq/hq_drift.h"
#include "hq/hq_ops.h"

namespace res {
namespace {

void set_nominal_step(HqConverter* s) {
  const HqStep st = hq_adjusted_step(s->table->up, s->table->down, 0);
  s->step_int = st.step_int;
  s->step_frac = st.step_frac;
  s->step_rem = 0;
  s->step_den = st.step_den;
  s->adjust_ppb = 0;
}

// Position of output j from the present one, in units, without pos_int:
// frac + j step_frac + floor((rem + j step_rem) / den), split as
// hi * 2^32 + lo so that nothing overflows for j < 2^32.
void offset_of(const HqConverter* s, uint64_t j, uint64_t extra, uint64_t* hi, uint64_t* lo) {
  const uint64_t carry = (s->pos_rem + j * s->step_rem) / s->step_den;  // < 2^33
  const uint64_t a = j * (s->step_frac & 0xFFFFFFFFu);
  const uint64_t b = (s->pos_frac & 0xFFFFFFFFu) + carry + extra;
  const uint64_t low = (a & 0xFFFFFFFFu) + (b & 0xFFFFFFFFu);
  *hi = (s->pos_frac >> 32) + j * (s->step_frac >> 32) + (a >> 32) + (b >> 32) + (low >> 32);
  *lo = low & 0xFFFFFFFFu;
}

// The input frame, relative to the block, after which output j is made: the
// newest frame its window needs (with a late fine table, one more when it
// lies beyond the last row).
uint64_t lateness(const HqConverter* s) { return s->fine->late != 0 ? 0xFFFFFFFFu : 0; }

int64_t needed_frame(const HqConverter* s, uint64_t j) {
  uint64_t hi, lo;
  offset_of(s, j, lateness(s), &hi, &lo);
  const uint64_t up = s->unit >> 32;
  return s->pos_int + static_cast<int64_t>(j) * s->step_int + static_cast<int64_t>(hi / up);
}

bool rate_ok(int32_t r) { return r >= kHqMinRate && r <= kHqMaxRate; }

}  // namespace

HqStatus hq_check(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality) {
  if (!rate_ok(in_rate) || !rate_ok(out_rate)) {
    return HqStatus::kBadRate;
  }
  if (channels < 1 || channels > kHqMaxChannels) {
    return HqStatus::kBadChannels;
  }
  if (quality != kHqMedium && quality != kHqHigh) {
    return HqStatus::kBadQuality;
  }
  const int64_t g = std::gcd<int64_t, int64_t>(in_rate, out_rate);
  const int32_t up = static_cast<int32_t>(out_rate / g);
  const int32_t down = static_cast<int32_t>(in_rate / g);
  HqTable shape;
  if (!hq_table_shape(up, down, quality, &shape)) {
    return HqStatus::kBadPair;
  }
  return HqStatus::kOk;
}

HqConverter* hq_create(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality,
                       HqStatus* status) {
  HqStatus dummy;
  HqStatus& st = status != nullptr ? *status : dummy;
  st = hq_check(in_rate, out_rate, channels, quality);
  if (st != HqStatus::kOk) {
    return nullptr;
  }
  const int64_t g = std::gcd<int64_t, int64_t>(in_rate, out_rate);
  const int32_t up = static_cast<int32_t>(out_rate / g);
  const int32_t down = static_cast<int32_t>(in_rate / g);
  auto* s = static_cast<HqConverter*>(std::calloc(1, sizeof(HqConverter)));
  if (s == nullptr) {
    st = HqStatus::kNoMemory;
    return nullptr;
  }
  s->head.in_rate = in_rate;
  s->head.out_rate = out_rate;
  s->head.channels = channels;
  s->head.engine_kind = kEngineHq;
  s->head.kernel_form = select_kernel_form();
  s->head.ops = &g_res_hq_ops;
  s->quality = quality;
  s->bytes = sizeof(HqConverter);
  // Equal rates copy at the nominal ratio; their table (a delay) and
  // history serve an adjusted ratio.
  bool no_memory = false;
  s->table = hq_table_acquire(up, down, quality, &no_memory);
  s->fine = s->table != nullptr ? hq_fine_acquire(*s->table) : nullptr;
  if (s->fine == nullptr) {
    if (s->table != nullptr) {
      hq_table_release(s->table);
      no_memory = true;
    }
    std::free(s);
    st = no_memory ? HqStatus::kNoMemory : HqStatus::kBadPair;
    return nullptr;
  }
  s->hist = s->table->taps - 1;
  // Per channel: the frames only the fine window reaches before the
  // history (their coefficients are zero), the history, the block, and
  // one frame after it for the same reason.
  const int32_t margin = s->fine->taps - s->table->taps;
  s->stride = margin + s->hist + kHqMaxBlock + 1;
  const std::size_t values = static_cast<std::size_t>(s->stride) * channels;
  s->alloc = static_cast<int16_t*>(std::calloc(values, sizeof(int16_t)));
  if (s->alloc == nullptr) {
    hq_fine_release(s->fine);
    hq_table_release(s->table);
    std::free(s);
    st = HqStatus::kNoMemory;
    return nullptr;
  }
  s->buf = s->alloc + margin;
  s->bytes += values * sizeof(int16_t);
  const HqBlockSet& blocks = pick_form_set<HqBlockSet>(s->head.kernel_form);
  s->block = blocks.block[s->table->parts == 2 ? 1 : 0];
  s->drift_block = blocks.drift[s->fine->parts == 2 ? 1 : 0];
  s->unit = static_cast<uint64_t>(up) << 32;
  s->copying = up == down ? 1 : 0;
  set_nominal_step(s);
  st = HqStatus::kOk;
  return s;
}

void hq_free(HqConverter* s) {
  if (s == nullptr) {
    return;
  }
  hq_fine_release(s->fine);
  hq_table_release(s->table);
  std::free(s->alloc);
  std::free(s);
}

void hq_reset(HqConverter* s) {
  std::memset(s->alloc, 0,
              static_cast<std::size_t>(s->stride) * s->head.channels * sizeof(int16_t));
  s->pos_int = 0;
  s->pos_frac = 0;
  s->pos_rem = 0;
  s->started = 0;
  s->copying = s->table->up == s->table->down ? 1 : 0;
  set_nominal_step(s);
}

int32_t hq_process(HqConverter* s, const int16_t* in, int32_t in_frames, int16_t* out) {
  const int32_t ch = s->head.channels;
  // Stage the block behind each channel's history (mono is one copy, and
  // stereo takes both channels in one pass).
  if (ch == 1) {
    if (in_frames > 0) {
      std::memcpy(s->buf + s->hist, in, static_cast<std::size_t>(in_frames) * sizeof(int16_t));
    }
  } else if (ch == 2) {
    int16_t* d0 = s->buf + s->hist;
    int16_t* d1 = d0 + s->stride;
    for (int32_t j = 0; j < in_frames; ++j) {
      d0[j] = in[2 * j];
      d1[j] = in[2 * j + 1];
    }
  } else {
    for (int32_t c = 0; c < ch; ++c) {
      int16_t* dst = s->buf + static_cast<std::size_t>(c) * s->stride + s->hist;
      const int16_t* src = in + c;
      for (int32_t j = 0; j < in_frames; ++j) {
        dst[j] = src[static_cast<std::size_t>(j) * ch];
      }
    }
  }
  int32_t produced = in_frames;
  if (s->copying != 0) {
    // out may be in (a converter in place); the block is staged already.
    std::memmove(out, in, static_cast<std::size_t>(in_frames) * ch * sizeof(int16_t));
  } else {
    produced = (hq_off_grid(s) ? s->drift_block : s->block)(s, in_frames, out);
  }
  if (s->copying == 0) {
    s->pos_int -= in_frames;
  }
  s->started |= in_frames > 0 ? 1 : 0;
  for (int32_t c = 0; c < ch; ++c) {
    int16_t* b = s->buf + static_cast<std::size_t>(c) * s->stride;
    std::memmove(b, b + in_frames, static_cast<std::size_t>(s->hist) * sizeof(int16_t));
  }
  return produced;
}

int32_t hq_output_count(const HqConverter* s, int32_t in_frames) {
  if (s->copying != 0) {
    return in_frames;
  }
  // Outputs j >= 0 whose needed frame lies in the block. Without the
  // remainder's carries (a few units, far below one step) the count is
  // ceil((end - pos - 2^32 + 1) / step) with the position in units; the
  // carries only move outputs later, at most by one.
  const int64_t unit = static_cast<int64_t>(s->unit);
  const int64_t end = static_cast<int64_t>(in_frames) * unit - static_cast<int64_t>(lateness(s));
  const int64_t pos = s->pos_int * unit + static_cast<int64_t>(s->pos_frac);
  if (end <= pos) {
    return 0;
  }
  const int64_t step = s->step_int * unit + static_cast<int64_t>(s->step_frac);
  int64_t n = (end - pos + step - 1) / step;
  while (n > 0 && needed_frame(s, static_cast<uint64_t>(n - 1)) >= in_frames) {
    --n;
  }
  return static_cast<int32_t>(n);
}

int64_t hq_min_input(const HqConverter* s, uint32_t out_frames) {
  if (out_frames == 0) {
    return 0;
  }
  if (s->copying != 0) {
    return out_frames;
  }
  return needed_frame(s, out_frames - 1u) + 1;
}

void hq_describe(const HqConverter* s, HqFacts* f) {
  std::memset(f, 0, sizeof *f);
  f->engine = "high-quality";
  f->block_multiple = 1;
  f->max_block = kHqMaxBlock;
  f->bytes = s->bytes + s->table->bytes + s->fine->bytes;
  const char* level = s->quality == kHqHigh ? "high" : "medium";
  if (s->copying != 0) {
    f->taps = 1;
    f->up = 1;
    f->down = 1;
    f->delay_num = 0;
    f->delay_den = 1;
    std::snprintf(f->filter, sizeof f->filter, "%s quality, equal rates: copy", level);
    return;
  }
  const HqTable& t = *s->table;
  f->taps = t.taps;
  f->up = t.up;
  f->down = t.down;
  // delay_in input frames = delay_in * L / M output frames.
  const int64_t num = static_cast<int64_t>(t.delay_in) * t.up;
  const int64_t g = std::gcd<int64_t, int64_t>(num, t.down);
  f->delay_num = num / g;
  f->delay_den = t.down / g;
  const int32_t bits = 14 + t.lo_bits + 1;
  std::snprintf(f->filter, sizeof f->filter,
                "%s quality, minimax B-spline low-pass, %d phases x %d taps, %d-bit coefficients",
                level, static_cast<int>(t.up), static_cast<int>(t.taps), static_cast<int>(bits));
}

}  // namespace res
