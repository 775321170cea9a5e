// SPDX-License-Identifier: MIT
#include "hq/hq_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/res_cpu.h"
#include "hq/hq_ops.h"

namespace res {
namespace {

int64_t gcd64(int64_t a, int64_t b) {
  while (b != 0) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

HqBlockFn block_of(int32_t form, int32_t parts) {
  HqBlockFn fn = nullptr;
  switch (form) {
    case kFormSse2:
      fn = hq_block_sse2(parts);
      break;
    case kFormAvx2:
      fn = hq_block_avx2(parts);
      break;
    case kFormNeon:
      fn = hq_block_neon(parts);
      break;
    default:
      break;
  }
  return fn != nullptr ? fn : hq_block_scalar(parts);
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
  const int64_t g = gcd64(in_rate, out_rate);
  const int32_t up = static_cast<int32_t>(out_rate / g);
  const int32_t down = static_cast<int32_t>(in_rate / g);
  HqTable shape;
  if (up != down && !hq_table_shape(up, down, quality, &shape)) {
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
  const int64_t g = gcd64(in_rate, out_rate);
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
  if (up != down) {
    bool no_memory = false;
    s->table = hq_table_acquire(up, down, quality, &no_memory);
    if (s->table == nullptr) {
      std::free(s);
      st = no_memory ? HqStatus::kNoMemory : HqStatus::kBadPair;
      return nullptr;
    }
    s->hist = s->table->taps - 1;
    s->stride = s->hist + kHqMaxBlock;
    const std::size_t values = static_cast<std::size_t>(s->stride) * channels;
    s->buf = static_cast<int16_t*>(std::calloc(values, sizeof(int16_t)));
    if (s->buf == nullptr) {
      hq_table_release(s->table);
      std::free(s);
      st = HqStatus::kNoMemory;
      return nullptr;
    }
    s->bytes += values * sizeof(int16_t);
    s->block = block_of(s->head.kernel_form, s->table->parts);
    s->step_int = down / up;
    s->step_frac = static_cast<uint64_t>(down % up) << 32;
    s->unit = static_cast<uint64_t>(up) << 32;
  }
  st = HqStatus::kOk;
  return s;
}

void hq_free(HqConverter* s) {
  if (s == nullptr) {
    return;
  }
  if (s->table != nullptr) {
    hq_table_release(s->table);
  }
  std::free(s->buf);
  std::free(s);
}

void hq_reset(HqConverter* s) {
  if (s->buf != nullptr) {
    std::memset(s->buf, 0,
                static_cast<std::size_t>(s->stride) * s->head.channels * sizeof(int16_t));
  }
  s->pos_int = 0;
  s->pos_frac = 0;
}

int32_t hq_process(HqConverter* s, const int16_t* in, int32_t in_frames, int16_t* out) {
  const int32_t ch = s->head.channels;
  if (s->table == nullptr) {
    std::memcpy(out, in, static_cast<std::size_t>(in_frames) * ch * sizeof(int16_t));
    return in_frames;
  }
  // Stage the block behind each channel's history.
  for (int32_t c = 0; c < ch; ++c) {
    int16_t* dst = s->buf + static_cast<std::size_t>(c) * s->stride + s->hist;
    const int16_t* src = in + c;
    for (int32_t j = 0; j < in_frames; ++j) {
      dst[j] = src[static_cast<std::size_t>(j) * ch];
    }
  }
  const int32_t produced = s->block(s, in_frames, out);
  s->pos_int -= in_frames;
  for (int32_t c = 0; c < ch; ++c) {
    int16_t* b = s->buf + static_cast<std::size_t>(c) * s->stride;
    std::memmove(b, b + in_frames, static_cast<std::size_t>(s->hist) * sizeof(int16_t));
  }
  return produced;
}

int32_t hq_output_count(const HqConverter* s, int32_t in_frames) {
  if (s->table == nullptr) {
    return in_frames;
  }
  // Outputs j >= 0 with pos + j * step < in_frames (in units of 1/unit).
  const int64_t unit = static_cast<int64_t>(s->unit);
  const int64_t end = static_cast<int64_t>(in_frames) * unit;
  const int64_t pos = s->pos_int * unit + static_cast<int64_t>(s->pos_frac);
  if (end <= pos) {
    return 0;
  }
  const int64_t step = s->step_int * unit + static_cast<int64_t>(s->step_frac);
  return static_cast<int32_t>((end - pos + step - 1) / step);
}

int64_t hq_min_input(const HqConverter* s, uint32_t out_frames) {
  if (out_frames == 0) {
    return 0;
  }
  if (s->table == nullptr) {
    return out_frames;
  }
  // Output out_frames - 1 needs the input frame at floor(pos + (n - 1) step),
  // so one frame more than that index. With frac = ph * 2^32 + sub and
  // step_frac = sh * 2^32 + sl, the fraction part is
  // ((ph + n sh) 2^32 + sub + n sl) / (L 2^32), whose floor is
  // floor((ph + n sh + ((sub + n sl) >> 32)) / L): every term fits 64 bits.
  const uint64_t n = out_frames - 1u;
  const uint64_t up = s->unit >> 32;
  const uint64_t lo = (s->pos_frac & 0xFFFFFFFFu) + n * (s->step_frac & 0xFFFFFFFFu);
  const uint64_t hi = (s->pos_frac >> 32) + n * (s->step_frac >> 32) + (lo >> 32);
  return s->pos_int + static_cast<int64_t>(n) * s->step_int + static_cast<int64_t>(hi / up) + 1;
}

void hq_describe(const HqConverter* s, HqFacts* f) {
  std::memset(f, 0, sizeof *f);
  f->engine = "high-quality";
  f->block_multiple = 1;
  f->max_block = kHqMaxBlock;
  f->bytes = s->bytes + (s->table != nullptr ? s->table->bytes : 0);
  const char* level = s->quality == kHqHigh ? "high" : "medium";
  if (s->table == nullptr) {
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
  const int64_t g = gcd64(num, t.down);
  f->delay_num = num / g;
  f->delay_den = t.down / g;
  const int32_t bits = 14 + t.lo_bits + 1;
  std::snprintf(f->filter, sizeof f->filter,
                "%s quality, Kaiser-windowed sinc, %d phases x %d taps, %d-bit coefficients", level,
                static_cast<int>(t.up), static_cast<int>(t.taps), static_cast<int>(bits));
}

}  // namespace res
