// SPDX-License-Identifier: MIT
// Fuzz target: the engine-level exports with arbitrary arguments.
//
// The first byte chooses the engine, the rest is a sequence of operations:
//  - polyphase: RES_new_resampler_create with any rates, channels, bit widths
//    and wide_out, then process_frame (also with a frame record asking for
//    other rates, which reconfigures the state), flush, check, the output
//    bound, RES_resample_config, and free;
//  - linear: every RES_linear_src_* function, the handle included;
//  - integer ratio: RES_resampler2x_* with any mode, rates and channels;
//  - volume: RES_volume_process_frame with any counts, widths and gains.
// Every output buffer is sized from the bound the function's contract names
// and followed by guard bytes that must stay untouched; every result is
// checked for plausibility (range, error codes, sample format), and a flushed
// polyphase state must convert like a new one.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "mulo_res_common.h"
#include "mulo_res_linear.h"
#include "mulo_res_polyphase.h"
#include "mulo_res_ratio.h"
#include "polyphase/poly_record.h"
#include "ratio/ratio_state.h"

namespace {

constexpr int32_t kRates[] = {8000,  11025, 12000, 16000, 22050, 24000, 32000,
                              44100, 48000, 64000, 88200, 96000, 192000};
constexpr int32_t kWidths[] = {16, 18, 20, 24};
constexpr unsigned char kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;
// Largest output this target hands over; a call whose bound is larger is skipped.
constexpr int64_t kMaxOutFrames = int64_t{1} << 16;

int32_t pick_rate(FuzzedDataProvider& fdp) {
  switch (fdp.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
      return fdp.ConsumeIntegral<int32_t>();
    case 1:
      return fdp.ConsumeIntegralInRange<int32_t>(-2, 2);
    case 2:
      return fdp.ConsumeIntegralInRange<int32_t>(1, 200000);
    default:
      return kRates[fdp.ConsumeIntegralInRange<size_t>(0, sizeof kRates / sizeof kRates[0] - 1)];
  }
}

int32_t pick_channels(FuzzedDataProvider& fdp) {
  switch (fdp.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return fdp.ConsumeIntegral<int32_t>();
    case 1:
      return fdp.ConsumeIntegralInRange<int32_t>(-1, 11);
    default:
      return fdp.ConsumeIntegralInRange<int32_t>(1, 2);
  }
}

int32_t pick_width(FuzzedDataProvider& fdp) {
  if (fdp.ConsumeIntegralInRange<int>(0, 7) == 0) {
    return fdp.ConsumeIntegral<int32_t>();
  }
  return kWidths[fdp.ConsumeIntegralInRange<size_t>(0, 3)];
}

// A block length: mostly short (many calls per input), often anywhere in
// 0..2048, sometimes at or just past either end, sometimes anything.
int32_t pick_count(FuzzedDataProvider& fdp) {
  switch (fdp.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return fdp.ConsumeIntegral<int32_t>();
    case 1:
      return fdp.ConsumeIntegralInRange<int32_t>(-3, 3) + (fdp.ConsumeBool() ? 2048 : 0);
    case 2:
    case 3:
      return fdp.ConsumeIntegralInRange<int32_t>(0, 2048);
    default:
      return fdp.ConsumeIntegralInRange<int32_t>(0, 256);
  }
}

// Input samples of `bytes` bytes: arbitrary, or extremes that saturate the filters.
std::vector<unsigned char> make_input(FuzzedDataProvider& fdp, size_t bytes) {
  std::vector<unsigned char> in(bytes, 0);
  const int style = fdp.ConsumeIntegralInRange<int>(0, 2);
  for (size_t i = 0; i < bytes; ++i) {
    if (style == 0) {
      in[i] = fdp.ConsumeIntegral<unsigned char>();
    } else if (style == 1) {
      in[i] = (i % 2 == 1) ? ((i / 8) % 2 == 0 ? 0x7F : 0x80) : 0x00;
    } else {
      in[i] = static_cast<unsigned char>(i * 37u);
    }
  }
  return in;
}

// An output area of `room` bytes followed by guard bytes.
struct Guarded {
  std::vector<unsigned char> buf;
  size_t room = 0;
  explicit Guarded(size_t bytes) : buf(bytes + kGuardBytes, kGuard), room(bytes) {}
  void* data() { return buf.data(); }
  bool intact() const {
    for (size_t i = room; i < buf.size(); ++i) {
      if (buf[i] != kGuard) {
        return false;
      }
    }
    return true;
  }
  int32_t word(size_t i) const {
    int32_t v;
    std::memcpy(&v, buf.data() + 4 * i, sizeof v);
    return v;
  }
};

bool is_code(int32_t r) {
  return r == RES_ERR_NULL_HANDLE || r == RES_ERR_NULL_BUFFER || r == RES_ERR_INVALID_SAMPLES ||
         r == RES_ERR_INVALID_CHANNELS || r == RES_ERR_INVALID_BIT_WIDTH ||
         r == RES_ERR_PROCESS_FAIL || r == RES_ERR_NULL_POINTER;
}

// ---------------------------------------------------------------- polyphase

struct PolyFormat {
  int32_t channels;
  int32_t bit_width;
  int32_t wide_out;
  size_t in_elem() const { return bit_width == 16 ? 2 : 4; }
  size_t out_elem() const { return (bit_width == 16 && wide_out == 0) ? 2 : 4; }
};

// Output bound at the given rates, as the table-driven form computes it, in 64 bits.
int64_t table_bound(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t n) {
  if (in_rate <= 0 || out_rate <= 0) {
    return 0;
  }
  const int64_t frames = int64_t{n} + channels - 1;
  return int64_t{out_rate} * frames / in_rate + 1;
}

// The sample format of a table-driven result, value by value.
void check_wide_samples(const NewResamplerState* s, const Guarded& out, int32_t frames) {
  if (s->bit_width == 16 && s->wide_out == 0) {
    return;
  }
  const size_t values = static_cast<size_t>(frames) * static_cast<size_t>(s->channels);
  for (size_t i = 0; i < values; ++i) {
    const int32_t w = out.word(i);
    if (s->channels == 2) {
      check((w & 0xFF) == 0);  // 24-bit result in the upper 24 bits
    } else if (s->bit_width == 16) {
      check(w >= -32768 && w <= 32767);
    } else {
      const uint32_t field = (uint32_t{1} << s->bit_width) - 1;
      const uint32_t u = static_cast<uint32_t>(w);
      const uint32_t neg_sat = ~((uint32_t{1} << (s->bit_width - 1)) - 1);
      check((u & ~field) == 0 || u == neg_sat);
    }
  }
}

// One process_frame call with the frame record `p` (its rates may differ from
// the state's). Returns the result; checks room, guards and plausibility.
int32_t poly_process(NewResamplerState* s, const PolyFormat& fmt, FuzzedDataProvider& fdp,
                     const FrameParams& p, int null_arg) {
  const bool delegating = s->use_linear != 0;
  const int32_t n = p.in_samps;
  // The input holds in_samps frames; an absurd count gets a small buffer and
  // must be refused (a delegating state hands any count to the linear
  // converter, so it only gets counts it can be given buffers for).
  const bool count_ok = n >= 0 && n <= 2048;
  if (delegating && !(n >= 0 && n <= 4096)) {
    return 0;
  }
  const int32_t ch = delegating ? fmt.channels : s->channels;
  const size_t in_frames = (count_ok || delegating) ? static_cast<size_t>(n) : 4;
  const size_t ch_values = ch > 0 ? static_cast<size_t>(ch) : 1;
  std::vector<unsigned char> in = make_input(fdp, in_frames * ch_values * fmt.in_elem() + 8);

  // Room: the larger of the bounds at the state's rates and at the requested
  // ones (the block runs at whichever is in force after reconfiguration).
  int64_t room_frames = 0;
  if (delegating) {
    room_frames = RES_new_resampler_get_max_output_num(s, n);
    check(room_frames >= 0);
  } else if (count_ok && !(s->channels == 2 && (n & 1) != 0)) {
    const int32_t cur = RES_new_resampler_get_max_output_num(s, n);
    check(cur >= 0);
    const int64_t req = table_bound(p.in_rate, p.out_rate, s->channels, n);
    room_frames = cur > req ? cur : req;
  }
  if (room_frames > kMaxOutFrames) {
    return 0;
  }
  Guarded out(static_cast<size_t>(room_frames) * ch_values * fmt.out_elem());
  const void* in_ptr = null_arg == 1 ? nullptr : in.data();
  void* out_ptr = null_arg == 2 ? nullptr : out.data();
  const int32_t r = RES_new_resampler_process_frame(s, in_ptr, out_ptr, &p);
  check(out.intact());
  if (null_arg != 0) {
    check(r == RES_ERR_NULL_BUFFER || (!delegating && r == RES_ERR_INVALID_SAMPLES));
    return r;
  }
  if (!delegating && (!count_ok || (s->channels == 2 && (n & 1) != 0))) {
    check(r == RES_ERR_INVALID_SAMPLES);
    return r;
  }
  if (delegating && r == RES_ERR_INVALID_SAMPLES) {
    // Only a planar stereo block too long for the interleaving buffer.
    check(fmt.channels == 2 && p.interleaved == 0 && n > 2048);
    return r;
  }
  check(r >= 0 && r <= room_frames);
  if (!delegating) {
    // The bound at the configuration the block ran with covers it.
    check(r <= RES_new_resampler_get_max_output_num(s, n));
    check_wide_samples(s, out, r);
  }
  return r;
}

// A flushed state converts a block exactly like a new state of its configuration.
void poly_flush_matches_new(NewResamplerState* s, const PolyFormat& fmt, FuzzedDataProvider& fdp) {
  RES_new_resample_flush(s);
  if (s->use_linear != 0) {
    return;
  }
  NewResamplerState* fresh =
      RES_new_resampler_create(s->in_rate, s->out_rate, s->channels, s->bit_width, s->wide_out);
  check(fresh != nullptr);
  if (fresh->use_linear == 0 && fresh->filttab == s->filttab) {
    int32_t n = fdp.ConsumeIntegralInRange<int32_t>(0, 384);
    if (s->channels == 2) {
      n &= ~1;
    }
    const FrameParams p{n, s->in_rate, s->out_rate, fdp.ConsumeBool() ? 1 : 0};
    std::vector<unsigned char> in = make_input(
        fdp, static_cast<size_t>(n) * static_cast<size_t>(s->channels) * fmt.in_elem() + 8);
    const int32_t bound = RES_new_resampler_get_max_output_num(s, n);
    check(bound >= 0);
    const size_t bytes =
        static_cast<size_t>(bound) * static_cast<size_t>(s->channels) * fmt.out_elem();
    Guarded a(bytes), b(bytes);
    const int32_t ra = RES_new_resampler_process_frame(s, in.data(), a.data(), &p);
    const int32_t rb = RES_new_resampler_process_frame(fresh, in.data(), b.data(), &p);
    check(ra == rb && ra >= 0 && a.intact() && b.intact());
    check(std::memcmp(a.data(), b.data(), bytes) == 0);
  }
  RES_new_resampler_free(fresh);
}

void fuzz_polyphase(FuzzedDataProvider& fdp) {
  const int32_t in_rate = pick_rate(fdp);
  const int32_t out_rate = pick_rate(fdp);
  const PolyFormat fmt{pick_channels(fdp), pick_width(fdp),
                       fdp.ConsumeBool() ? 0 : fdp.ConsumeIntegral<int32_t>()};
  NewResamplerState* s =
      RES_new_resampler_create(in_rate, out_rate, fmt.channels, fmt.bit_width, fmt.wide_out);
  if (s == nullptr) {
    return;
  }
  check(s->engine_kind == 0);
  check(RES_new_resampler_check(s, in_rate, out_rate, fmt.channels, fmt.bit_width) == 0);
  while (fdp.remaining_bytes() > 0) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
      case 1: {  // a block at the state's own rates
        const FrameParams p{pick_count(fdp), s->in_rate, s->out_rate, fdp.ConsumeBool() ? 1 : 0};
        poly_process(s, fmt, fdp, p, 0);
        break;
      }
      case 2: {  // a block asking for other rates
        const FrameParams p{pick_count(fdp), pick_rate(fdp), pick_rate(fdp),
                            fdp.ConsumeIntegral<int32_t>()};
        const int32_t old_in = s->in_rate;
        const int32_t old_out = s->out_rate;
        const int32_t r = poly_process(s, fmt, fdp, p, 0);
        if (s->use_linear == 0 && r >= 0) {
          // Either reconfigured to the requested rates or left as it was.
          check((s->in_rate == p.in_rate && s->out_rate == p.out_rate) ||
                (s->in_rate == old_in && s->out_rate == old_out));
        }
        break;
      }
      case 3: {  // empty input or output
        const FrameParams p{pick_count(fdp), s->in_rate, s->out_rate, 1};
        poly_process(s, fmt, fdp, p, fdp.ConsumeBool() ? 1 : 2);
        break;
      }
      case 4: {
        const int32_t n = pick_count(fdp);
        const int32_t r = RES_new_resampler_get_max_output_num(s, n);
        if (s->use_linear != 0) {
          check(r >= 0);
        } else {
          check(r >= 0 || r == RES_ERR_INVALID_SAMPLES);
          check((r == RES_ERR_INVALID_SAMPLES) ==
                (n < 0 || n > 2048 || (s->channels == 2 && (n & 1) != 0)));
        }
        break;
      }
      case 5: {
        const int32_t r = RES_new_resampler_check(s, pick_rate(fdp), pick_rate(fdp),
                                                  pick_channels(fdp), pick_width(fdp));
        check(r == 0 || r == 1);
        break;
      }
      case 6: {
        const int32_t r = RES_resample_config(s, pick_rate(fdp), pick_rate(fdp));
        check(r == 0 || r == -1);
        check(s->use_linear == 0 || r == -1);
        break;
      }
      default:
        poly_flush_matches_new(s, fmt, fdp);
        break;
    }
  }
  check(RES_new_resampler_process_frame(nullptr, nullptr, nullptr, nullptr) == RES_ERR_NULL_HANDLE);
  check(RES_new_resampler_check(nullptr, 8000, 12000, 1, 16) == RES_ERR_NULL_HANDLE);
  check(RES_new_resampler_get_max_output_num(nullptr, 160) == RES_ERR_NULL_HANDLE);
  check(RES_resample_config(nullptr, 8000, 12000) == -1);
  RES_new_resample_flush(nullptr);
  RES_new_resampler_free(s);
  RES_new_resampler_free(nullptr);
}

// ------------------------------------------------------------------- linear

void fuzz_linear(FuzzedDataProvider& fdp) {
  const int32_t in_rate = pick_rate(fdp);
  const int32_t out_rate = pick_rate(fdp);
  const int32_t width = pick_width(fdp);
  const int32_t channels = pick_channels(fdp);
  RES_linear_src_create(nullptr, in_rate, out_rate, width, channels);
  LinearSrcState* h = reinterpret_cast<LinearSrcState*>(&fdp);  // must be overwritten
  RES_linear_src_create(&h, in_rate, out_rate, width, channels);
  if (h == nullptr) {
    return;
  }
  check(RES_linear_src_check_update(h, in_rate, out_rate, width, channels) == 0);
  int32_t cur_width = width;
  int32_t cur_channels = channels;
  while (fdp.remaining_bytes() > 0) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
      case 1: {
        const int32_t n = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int32_t>(-4, 8192)
                                            : fdp.ConsumeIntegralInRange<int32_t>(0, 2048);
        const int32_t bound = RES_linear_src_get_max_output_num(h, n);
        check(bound >= 0);
        if (bound > kMaxOutFrames) {
          break;
        }
        const size_t elem = cur_width == 16 ? 2 : 4;
        const size_t ch = static_cast<size_t>(cur_channels);
        std::vector<unsigned char> in =
            make_input(fdp, (n > 0 ? static_cast<size_t>(n) : 0) * ch * elem);
        Guarded out(static_cast<size_t>(bound) * ch * elem);
        const int32_t r = RES_linear_src_process_frame(h, in.data(), out.data(), n);
        check(out.intact());
        check(r >= 0 && r <= bound);
        check(n > 0 || r == 0);
        if (elem == 4 && RES_linear_src_check_do_src(h) != 0) {
          // Interpolated words carry the 16-bit result in their upper half.
          for (size_t i = 0; i < static_cast<size_t>(r) * ch; ++i) {
            check((out.word(i) & 0xFFFF) == 0);
          }
        }
        break;
      }
      case 2: {
        const int32_t n = fdp.ConsumeIntegral<int32_t>();
        const int32_t r = RES_linear_src_get_max_output_num(h, n);
        check(r >= 0);
        check(n > 0 || r <= 1);
        break;
      }
      case 3: {
        const int32_t r = RES_linear_src_check_update(h, pick_rate(fdp), pick_rate(fdp),
                                                      pick_width(fdp), pick_channels(fdp));
        check(r == 0 || r == 1);
        check(RES_linear_src_check_do_src(h) == 0 || RES_linear_src_check_do_src(h) == 1);
        break;
      }
      default: {
        const int32_t ni = pick_rate(fdp);
        const int32_t no = pick_rate(fdp);
        const int32_t nw = pick_width(fdp);
        const int32_t nc = pick_channels(fdp);
        LinearSrcState* probe = nullptr;
        RES_linear_src_create(&probe, ni, no, nw, nc);
        const bool same = RES_linear_src_check_update(h, ni, no, nw, nc) == 0;
        RES_linear_src_update_change(h, ni, no, nw, nc);
        // Taken exactly when create would accept the values; the same values change nothing.
        check((RES_linear_src_check_update(h, ni, no, nw, nc) == 0) == (same || probe != nullptr));
        if (probe != nullptr) {
          cur_width = nw;
          cur_channels = nc;
        }
        RES_linear_src_destroy(probe);
        break;
      }
    }
  }
  // A missing handle is refused, never followed.
  int16_t scratch[8] = {};
  check(RES_linear_src_get_max_output_num(nullptr, 160) == -1);
  check(RES_linear_src_check_update(nullptr, 8000, 16000, 16, 1) == 1);
  check(RES_linear_src_check_do_src(nullptr) == 0);
  RES_linear_src_update_change(nullptr, 8000, 16000, 16, 1);
  check(RES_linear_src_process_frame(nullptr, scratch, scratch, 4) == 0);
  check(RES_linear_src_process_frame(h, nullptr, scratch, 4) == 0);
  check(RES_linear_src_process_frame(h, scratch, nullptr, 4) == 0);
  RES_linear_src_destroy(h);
  RES_linear_src_destroy(nullptr);
}

// ------------------------------------------------------------ integer ratio

// Frames the mode can write for a block of n frames (the room its contract
// names): n * R for a rise by R; for a fall by D, n / D rounded up, since a
// mono decimator keeps one output grid over the stream and a block of any
// length holds n / D rounded down or up of its points.
int32_t ratio_room(int32_t mode, int32_t n) {
  static const int32_t kUp[] = {1, 2, 1, 4, 1, 6, 1};
  static const int32_t kDown[] = {1, 1, 2, 1, 4, 1, 6};
  return (n * kUp[mode] + kDown[mode] - 1) / kDown[mode];
}

void fuzz_ratio(FuzzedDataProvider& fdp) {
  const int32_t in_rate = pick_rate(fdp);
  const int32_t out_rate = pick_rate(fdp);
  const int32_t mode = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int32_t>(0, 6)
                                         : fdp.ConsumeIntegral<int32_t>();
  const int32_t channels = pick_channels(fdp);
  Resampler2xState* s = RES_resampler2x_create(in_rate, out_rate, mode, channels);
  check(s == nullptr || (mode >= 0 && mode <= 6 && (channels == 1 || channels == 2)));
  if (s == nullptr) {
    return;
  }
  while (fdp.remaining_bytes() > 0) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 4)) {
      case 0:
      case 1: {
        const int32_t n = pick_count(fdp);
        const bool ok = n >= 0 && n <= 2048;
        const size_t frames = ok ? static_cast<size_t>(n) : 4;
        std::vector<unsigned char> in =
            make_input(fdp, frames * static_cast<size_t>(channels) * sizeof(int16_t));
        const int32_t room = ok ? ratio_room(mode, n) : 0;
        Guarded out(static_cast<size_t>(room) * static_cast<size_t>(channels) * sizeof(int16_t));
        const int op = fdp.ConsumeIntegralInRange<int>(0, 5);
        const auto* in_ptr = op == 1 ? nullptr : reinterpret_cast<const int16_t*>(in.data());
        auto* out_ptr = op == 2 ? nullptr : static_cast<int16_t*>(out.data());
        const int32_t r = RES_resampler2x_process(s, in_ptr, n, out_ptr);
        check(out.intact());
        check(r >= 0 && r <= room);
        if (op != 1 && op != 2 && ok && channels == 1) {
          check(r >= ratio_room(mode, n) - 1);  // mono takes every block
        }
        if (op == 1 || op == 2 || !ok) {
          check(r == 0);
        }
        break;
      }
      case 2: {
        const int32_t n = fdp.ConsumeIntegral<int32_t>();
        static_cast<void>(RES_resampler2x_get_max_output_num(s, n));
        static_cast<void>(RES_resampler2x_get_min_input_num(s, n));
        const int32_t r = RES_new_resampler_get_max_output_num(s, n);
        check(r >= 0 || is_code(r));
        break;
      }
      case 3:
        RES_resample2x_flush(s);
        break;
      default: {
        const int32_t n = fdp.ConsumeIntegralInRange<int32_t>(0, 2048);
        const int32_t r = RES_resampler2x_get_max_output_num(s, n);
        if (in_rate > 0 && out_rate > 0) {
          check(r >= 1);
        }
        break;
      }
    }
  }
  check(RES_resampler2x_process(nullptr, nullptr, 0, nullptr) == 0);
  check(RES_resampler2x_get_max_output_num(nullptr, 160) == 0);
  check(RES_resampler2x_get_min_input_num(nullptr, 160) == 0);
  RES_resample2x_flush(nullptr);
  RES_resampler2x_free(s);
  RES_resampler2x_free(nullptr);
}

// ------------------------------------------------------------------- volume

void fuzz_volume(FuzzedDataProvider& fdp) {
  while (fdp.remaining_bytes() > 0) {
    const int32_t width = pick_width(fdp);
    const size_t elem = width == 16 ? 2 : 4;
    int32_t a = fdp.ConsumeIntegralInRange<int32_t>(-4, 600);
    int32_t b = fdp.ConsumeIntegralInRange<int32_t>(-4, 4);
    if (fdp.ConsumeIntegralInRange<int>(0, 7) == 0) {
      // Any counts whose product is not positive touch nothing.
      a = fdp.ConsumeIntegral<int32_t>();
      b = a > 0 ? -fdp.ConsumeIntegralInRange<int32_t>(0, 1000)
                : fdp.ConsumeIntegral<int32_t>() & 0x7FFF;
    }
    const int64_t n = int64_t{a} * b;
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    Guarded buf(count * elem);
    std::vector<unsigned char> in = make_input(fdp, count * elem);
    if (!in.empty()) {
      std::memcpy(buf.data(), in.data(), in.size());
    }
    const bool empty = fdp.ConsumeIntegralInRange<int>(0, 15) == 0;
    RES_volume_process_frame(empty ? nullptr : buf.data(), a, width, b,
                             fdp.ConsumeIntegral<int32_t>());
    check(buf.intact());
    if (empty || n <= 0) {
      check(in.empty() || std::memcmp(buf.data(), in.data(), in.size()) == 0);
    } else {
      for (size_t i = 0; i < count; ++i) {
        check((buf.buf[i * elem] & 1) == 0);  // every result is even (lowest byte first)
      }
    }
  }
  RES_volume_process_frame(nullptr, 4, 16, 4, 16384);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      fuzz_polyphase(fdp);
      break;
    case 1:
      fuzz_linear(fdp);
      break;
    case 2:
      fuzz_ratio(fdp);
      break;
    default:
      fuzz_volume(fdp);
      break;
  }
  return 0;
}
