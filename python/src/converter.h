// SPDX-License-Identifier: MIT
// One converter of the library behind the Python objects: it takes any number
// of frames, hands the library blocks of the lengths it accepts (at most 2048
// frames, a multiple of the converter's block length) and keeps the frames of
// an incomplete block for the next call, so that any split of a stream into
// calls gives the same output.
#ifndef MULO_RES_PY_CONVERTER_H
#define MULO_RES_PY_CONVERTER_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "mulo_res.h"

namespace mulo_py {

// A refusal or failure of the library, with its code. `argument` marks the
// ones caused by a value the caller chose (rates, channels, quality, ranges).
class LibraryError : public std::runtime_error {
 public:
  LibraryError(int32_t code, const std::string& what, bool argument)
      : std::runtime_error(what), code_(code), argument_(argument) {}
  int32_t code() const { return code_; }
  bool argument() const { return argument_; }

 private:
  int32_t code_;
  bool argument_;
};

// "high" -> ZIR_QUALITY_HIGH and so on; -1 for a name that is none of them.
int32_t quality_from_name(const std::string& name);

// "<context>: <the library's text for code>".
std::string error_text(const std::string& context, int32_t code);

class Converter {
 public:
  // Throws LibraryError with the library's reason when it refuses.
  Converter(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `frames` interleaved frames (after the ones kept from earlier
  // calls) and appends the output frames to *out. Frames that do not fill a
  // whole block are kept.
  void feed(const int16_t* in, std::size_t frames, std::vector<int16_t>* out);
  // Converts the kept frames, padded with silence to a length the converter
  // accepts, and appends the output to *out.
  void flush(std::vector<int16_t>* out);
  // Feeds `frames` frames of silence (a multiple of granularity()) in one
  // or more blocks.
  void feed_silence(std::size_t frames, std::vector<int16_t>* out);
  // Back to the state right after create; kept frames are dropped.
  void reset();
  void set_ratio_adjust(int32_t ppb);
  ZirResamplerInfo info();
  // The library's bound for one process call of `frames` frames.
  int32_t max_output(int64_t frames);
  // Releases the converter; later calls throw LibraryError (NULL handle).
  void close();
  bool closed();

  int32_t channels() const { return channels_; }
  int32_t in_rate() const { return in_rate_; }
  int32_t out_rate() const { return out_rate_; }
  int32_t quality() const { return quality_; }
  // Every block handed to the library is a multiple of this many frames.
  int32_t granularity() const { return granularity_; }
  std::size_t pending_frames();

 private:
  void check_open() const;
  void process_block(const int16_t* in, int32_t frames, std::vector<int16_t>* out);
  void drain_whole_blocks(std::vector<int16_t>* out);
  ZirResamplerInfo info_unlocked();

  ResamplerHandle handle_ = nullptr;
  int32_t in_rate_;
  int32_t out_rate_;
  int32_t channels_;
  int32_t quality_;
  int32_t granularity_ = 1;
  int32_t block_ = RES_MAX_BLOCK_FRAMES;  // largest block, a multiple of granularity_
  bool ratio_engine_ = false;             // integer-ratio: output count exact per block
  int32_t up_ = 1;
  int32_t down_ = 1;
  std::vector<int16_t> pending_;  // interleaved frames of an incomplete block
  std::vector<int16_t> scratch_;
  std::mutex mutex_;  // one call at a time on this object
};

}  // namespace mulo_py

#endif
