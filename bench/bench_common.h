// SPDX-License-Identifier: MIT
// Shared pieces of the benchmark: the conversion cases, the converter
// interface every timed implementation (ours and the peers) sits behind, and
// the test signal.
#ifndef MULO_RES_BENCH_COMMON_H
#define MULO_RES_BENCH_COMMON_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// One conversion: rates, channel count and the input block length in frames.
struct Case {
  int32_t in_rate;
  int32_t out_rate;
  int32_t channels;
  int32_t block;
};

// A streaming converter of interleaved int16 blocks.
class Converter {
 public:
  virtual ~Converter() = default;
  // Converts `frames` input frames and returns the output frames written, or
  // a negative value on failure. `out` has room for max_out(frames) frames.
  virtual int32_t process(const int16_t* in, int32_t frames, int16_t* out) = 0;
  // Room, in frames, that one process call with `frames` input frames needs.
  virtual int32_t max_out(int32_t frames) const;

 protected:
  explicit Converter(const Case& c) : case_(c) {}
  Case case_;
};

// Makes a converter for a case, or returns nullptr and says why in `why`.
using Factory = std::function<std::unique_ptr<Converter>(const Case&, std::string& why)>;

struct Impl {
  std::string name;  // appears as the first part of the benchmark name
  Factory make;
  // Timed at the largest block only: the converters and peer settings that
  // only the quality-class comparison reads (bench/peer_classes.py).
  bool class_only = false;
};

// Implementations, one adder per library (each present only when the library
// was found at configure time).
void add_ours(std::vector<Impl>& impls);
void add_speexdsp(std::vector<Impl>& impls);
void add_samplerate(std::vector<Impl>& impls);
void add_soxr(std::vector<Impl>& impls);
void add_swresample(std::vector<Impl>& impls);
void add_zita(std::vector<Impl>& impls);
// Every implementation of this build: ours first, then the peers found.
std::vector<Impl> all_impls();

// Deterministic test signal: a few tones and some noise at about -6 dBFS,
// `frames` frames of `channels` interleaved values (the channels differ).
std::vector<int16_t> make_signal(int32_t frames, int32_t channels, int32_t rate);

// int16 <-> float at the scale libsamplerate and zita-resampler expect
// (1.0 = full scale), the float side rounded and clipped on the way back.
void to_float(const int16_t* in, float* out, int32_t n);
void to_int16(const float* in, int16_t* out, int32_t n);

}  // namespace bench

#endif
