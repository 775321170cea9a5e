// SPDX-License-Identifier: MIT
// Test model of the polyphase engine, written from the arithmetic of the
// conversion rather than from the kernels: output k of a configuration that
// started at stream frame n0 lies at phase (k * M) mod L, its nearest future
// frame is n0 + 1 - T + floor(k * M / L), the past side is weighted by row
// phase and the future side by the mirror row, and it exists once all T
// future frames have arrived. Blocks, buffers and phase-step tables play no
// part here, so comparing the engine with the model on random streams checks
// staging, history, stepping and conversion at once.
#ifndef MULO_RES_TESTS_POLYPHASE_REFERENCE_H
#define MULO_RES_TESTS_POLYPHASE_REFERENCE_H

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "mulo_res_polyphase.h"
#include "polyphase/poly_record.h"

namespace poly_test {

// How the samples are filtered and converted.
enum class Format {
  k16,          // 16-bit kernels
  kMonoWide16,  // mono wide kernel, 16-bit input
  kMonoWide18,
  kMonoWide20,
  kMonoWide24,
  kStereoWide,  // stereo wide kernel, any bit width
};

inline Format format_for(int channels, int bit_width, int wide_out) {
  if (bit_width == 16 && wide_out == 0) {
    return Format::k16;
  }
  if (channels == 2) {
    return Format::kStereoWide;
  }
  switch (bit_width) {
    case 18:
      return Format::kMonoWide18;
    case 20:
      return Format::kMonoWide20;
    case 24:
      return Format::kMonoWide24;
    default:
      return Format::kMonoWide16;
  }
}

// One configuration: the rate pair's factors and coefficient table.
struct Config {
  int64_t up;    // L
  int64_t down;  // M
  int taps;
  const int16_t* filttab;
  int fixed_mirror;  // mirror row of every output, or -1 for row L - 1 - phase
};

inline Config config_for(int32_t in_rate, int32_t out_rate, int taps, const int16_t* filttab) {
  const int64_t g = std::gcd(in_rate, out_rate);
  // The 48000/48000 table has 64 rows and always weighs the future side with
  // its last row.
  const int fixed = (in_rate == out_rate) ? 63 : -1;
  return Config{out_rate / g, in_rate / g, taps, filttab, fixed};
}

inline int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}

inline uint32_t wrap32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

// The converted output word of a sum, from the conversion table.
inline int64_t convert(uint32_t sum, Format f) {
  struct Rule {
    int64_t round, div, mask, mul, pos, neg;
  };
  Rule r{};
  switch (f) {
    case Format::k16:
    case Format::kMonoWide16:
      r = {16384, 32768, -1, 1, 32767, -32768};
      break;
    case Format::kMonoWide18:
      r = {4096, 8192, 0x3FFFF, 1, 0x1FFFF, 0xFFFE0000LL};
      break;
    case Format::kMonoWide20:
      r = {1024, 2048, 0xFFFFF, 1, 0x7FFFF, 0xFFF80000LL};
      break;
    case Format::kMonoWide24:
      r = {64, 128, 0xFFFFFF, 1, 0x7FFFFF, 0xFF800000LL};
      break;
    case Format::kStereoWide:
      r = {64, 128, -1, 256, 0x7FFFFF00LL, 0x80000000LL};
      break;
  }
  const int64_t s = static_cast<int32_t>(wrap32(static_cast<int64_t>(sum) + r.round));
  int64_t v;
  if (s >= -(INT64_C(1) << 30) && s < (INT64_C(1) << 30)) {
    v = floor_div(s, r.div);
    if (r.mask != -1) {
      v &= r.mask;
    }
    v = static_cast<int64_t>(wrap32(v * r.mul));
  } else {
    v = s >= 0 ? r.pos : r.neg;
  }
  // Values compare as the int16 or int32 the engine stores.
  return static_cast<int32_t>(wrap32(v));
}

// A stream as the filter sees it: C channels interleaved, in the filter's
// sample scale (16-bit samples for k16; full scale 2^31 otherwise).
struct Stream {
  int channels;
  std::vector<int64_t> values;
  int64_t frames() const { return static_cast<int64_t>(values.size()) / channels; }
};

// Outputs of one configuration that started when the stream held n0 frames,
// with every frame before `visible_from` read as zero (the history a state
// does not hold), until the stream ends. Returns the converted words,
// interleaved.
inline std::vector<int64_t> model_outputs(const Stream& x, const Config& cfg, Format f, int64_t n0,
                                          int64_t visible_from) {
  const int C = x.channels;
  const int T = cfg.taps;
  const bool wide = f != Format::k16;
  auto sample = [&](int64_t frame, int c) -> int64_t {
    if (frame < 0 || frame < visible_from || frame >= x.frames()) {
      return 0;
    }
    return x.values[static_cast<size_t>(frame * C + c)];
  };
  auto product = [&](int64_t v, int16_t coef) -> int64_t {
    return wide ? floor_div(v * coef, 65536) : v * coef;
  };
  std::vector<int64_t> out;
  for (int64_t k = 0;; ++k) {
    const int64_t q = n0 + 1 - T + (k * cfg.down) / cfg.up;
    if (q + T - 1 > x.frames() - 1) {
      break;
    }
    const int64_t phase = (k * cfg.down) % cfg.up;
    const int64_t mirror = cfg.fixed_mirror >= 0 ? cfg.fixed_mirror : cfg.up - 1 - phase;
    const int16_t* past_row = cfg.filttab + phase * T;
    const int16_t* future_row = cfg.filttab + mirror * T;
    for (int c = 0; c < C; ++c) {
      int64_t s = 0;
      for (int j = 0; j < T; ++j) {
        s += product(sample(q - 1 - j, c), past_row[j]);
        s += product(sample(q + j, c), future_row[j]);
      }
      out.push_back(convert(wrap32(s), f));
    }
  }
  return out;
}

// Random block sizes (even in stereo) that add up to `frames`.
inline std::vector<int32_t> random_blocks(int64_t frames, int channels, std::mt19937& gen,
                                          int32_t max_block = 2048) {
  std::vector<int32_t> blocks;
  std::uniform_int_distribution<int32_t> pick(0, max_block);
  int64_t left = frames;
  while (left > 0) {
    int32_t b = pick(gen);
    if (b > left) {
      b = static_cast<int32_t>(left);
    }
    if (channels == 2) {
      b &= ~1;
    }
    blocks.push_back(b);
    left -= b;
  }
  return blocks;
}

// Input words of the caller's format for one block, interleaved or planar.
// `raw` holds the caller's samples interleaved (int16 values, or int32 words).
template <typename Sample>
std::vector<Sample> block_layout(const std::vector<int64_t>& raw, int64_t first_frame,
                                 int32_t frames, int channels, bool interleaved) {
  // Never empty, so that an empty block still comes with a valid pointer.
  std::vector<Sample> in(static_cast<size_t>(frames * channels) + 1);
  for (int32_t k = 0; k < frames; ++k) {
    for (int c = 0; c < channels; ++c) {
      const auto v =
          static_cast<Sample>(raw[static_cast<size_t>((first_frame + k) * channels + c)]);
      if (interleaved || channels == 1) {
        in[static_cast<size_t>(k * channels + c)] = v;
      } else {
        in[static_cast<size_t>(c * frames + k)] = v;
      }
    }
  }
  return in;
}

// Runs blocks of `raw` through the engine and returns every output word.
// Also checks per block that the result is within the output bound.
struct RunResult {
  std::vector<int64_t> out;
  std::vector<int32_t> per_block;
  bool within_bound = true;
};

inline RunResult run_engine(NewResamplerState* s, const std::vector<int64_t>& raw, int channels,
                            int bit_width, int wide_out, const std::vector<int32_t>& blocks,
                            bool interleaved, int32_t in_rate, int32_t out_rate,
                            int64_t first_frame = 0) {
  RunResult r;
  const bool out16 = bit_width == 16 && wide_out == 0;
  int64_t pos = first_frame;
  for (int32_t n : blocks) {
    const FrameParams params{n, in_rate, out_rate, interleaved ? 1 : 0};
    // Room for the largest ratio of any row (1:6); a frame record with other
    // rates changes the bound, which is checked once the state has them.
    std::vector<int32_t> out32(static_cast<size_t>((6 * n + 8) * channels));
    std::vector<int16_t> out16v(out32.size());
    int32_t got;
    if (bit_width == 16) {
      auto in = block_layout<int16_t>(raw, pos, n, channels, interleaved);
      got = RES_new_resampler_process_frame(
          s, in.data(), out16 ? static_cast<void*>(out16v.data()) : out32.data(), &params);
    } else {
      auto in = block_layout<int32_t>(raw, pos, n, channels, interleaved);
      got = RES_new_resampler_process_frame(s, in.data(), out32.data(), &params);
    }
    r.per_block.push_back(got);
    const int32_t bound = RES_new_resampler_get_max_output_num(s, n);
    if (got < 0 || got > bound) {
      r.within_bound = false;
      return r;
    }
    for (int32_t i = 0; i < got * channels; ++i) {
      r.out.push_back(out16 ? out16v[static_cast<size_t>(i)] : out32[static_cast<size_t>(i)]);
    }
    pos += n;
  }
  return r;
}

// The caller's samples turned into the filter's scale.
inline Stream filter_stream(const std::vector<int64_t>& raw, int channels, int bit_width,
                            int wide_out) {
  Stream x{channels, raw};
  if (bit_width == 16 && wide_out != 0) {
    for (auto& v : x.values) {
      v *= 65536;
    }
  }
  return x;
}

inline std::vector<int64_t> random_raw(int64_t values, int bit_width, std::mt19937& gen) {
  std::vector<int64_t> raw(static_cast<size_t>(values));
  if (bit_width == 16) {
    std::uniform_int_distribution<int32_t> d(-32768, 32767);
    for (auto& v : raw) {
      v = d(gen);
    }
  } else {
    std::uniform_int_distribution<int32_t> d(INT32_MIN, INT32_MAX);
    for (auto& v : raw) {
      v = d(gen);
    }
  }
  return raw;
}

}  // namespace poly_test

#endif
