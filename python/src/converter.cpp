// SPDX-License-Identifier: MIT
#include "converter.h"

#include <algorithm>

namespace mulo_py {

// Turns a stream cut at arbitrary points into library calls of accepted lengths and appends the
// results to the caller's vector. The constructor derives granularity_ and block_ from the
// library's info; feed, flush and feed_silence then all go through process_block, which checks
// what the library reports. Frames short of one granularity wait in pending_, and the next feed
// completes them first. Public methods that use the handle or pending_ take mutex_ once, and the
// private helpers rely on it being held. A library failure leaves as LibraryError, whose flag
// tells a bad argument from a failed run.
int32_t quality_from_name(const std::string& name) {
  if (name == "default") return ZIR_QUALITY_DEFAULT;
  if (name == "medium") return ZIR_QUALITY_MEDIUM;
  if (name == "high") return ZIR_QUALITY_HIGH;
  return -1;
}

std::string error_text(const std::string& context, int32_t code) {
  return context + ": " + ZIR_Resampler_StrError(code);
}

namespace {

// The reverse of quality_from_name, for the text of a refused constructor; ZIR_QUALITY_HIGH is
// served by the default case.
const char* quality_name(int32_t quality) {
  switch (quality) {
    case ZIR_QUALITY_DEFAULT:
      return "default";
    case ZIR_QUALITY_MEDIUM:
      return "medium";
    default:
      return "high";
  }
}

std::string pair_text(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality) {
  return std::to_string(in_rate) + " -> " + std::to_string(out_rate) + " Hz, " +
         std::to_string(channels) + (channels == 1 ? " channel" : " channels") + ", quality '" +
         quality_name(quality) + "'";
}

}  // namespace

Converter::Converter(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality)
    : in_rate_(in_rate), out_rate_(out_rate), channels_(channels), quality_(quality) {
  int32_t err = 0;
  handle_ = ZIR_Resampler_CreateEx(in_rate, out_rate, channels, quality, &err);
  if (handle_ == nullptr) {
    // A null handle with err still 0 counts as out of memory. Every other code is flagged as the
    // caller's argument, which the module turns into ValueError.
    const int32_t code = err != 0 ? err : RES_ERR_OUT_OF_MEMORY;
    throw LibraryError(code, error_text(pair_text(in_rate, out_rate, channels, quality), code),
                       code != RES_ERR_OUT_OF_MEMORY);
  }
  // Needs no lock: no other thread can reach an object still being constructed.
  const ZirResamplerInfo ri = info_unlocked();
  up_ = ri.up;
  down_ = ri.down;
  ratio_engine_ = ri.engine_id == ZIR_ENGINE_RATIO || ri.engine_id == ZIR_ENGINE_COPY;
  // A decimator keeps its output grid, and writes exactly frames / M * L,
  // only on whole periods of M input frames.
  granularity_ = ratio_engine_ && ri.down > 1 ? ri.down : std::max<int32_t>(ri.block_multiple, 1);
  const int32_t largest = std::min<int32_t>(ri.max_block > 0 ? ri.max_block : RES_MAX_BLOCK_FRAMES,
                                            RES_MAX_BLOCK_FRAMES);
  // Rounds down to whole granularities but keeps at least one: a largest block of 2048 with a
  // granularity of 3 gives 682 * 3 = 2046.
  block_ = std::max<int32_t>(largest / granularity_, 1) * granularity_;
}

Converter::~Converter() { ZIR_Resampler_Destroy(handle_); }

// Apart from the constructor, callers hold mutex_, so close() cannot destroy the handle between
// this test and its use.
void Converter::check_open() const {
  if (handle_ == nullptr) {
    throw LibraryError(RES_ERR_NULL_HANDLE,
                       error_text("the converter is closed", RES_ERR_NULL_HANDLE), true);
  }
}

// Waits for a running conversion, which holds mutex_ throughout. The null handle makes later
// check_open calls throw, while the rates and channel count stay readable.
void Converter::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  ZIR_Resampler_Destroy(handle_);
  handle_ = nullptr;
  pending_.clear();
}

bool Converter::closed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return handle_ == nullptr;
}

std::size_t Converter::pending_frames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size() / static_cast<std::size_t>(channels_);
}

// Needs mutex_ held, an open handle, and frames a multiple of granularity_ no larger than block_.
// Output is appended only after the checks, so a failing block adds nothing to *out, though blocks
// converted before it stay there.
void Converter::process_block(const int16_t* in, int32_t frames, std::vector<int16_t>* out) {
  const int32_t bound = ZIR_Resampler_GetMaxOutputNum(handle_, static_cast<uint32_t>(frames));
  if (bound < 0) {
    throw LibraryError(
        bound, error_text("ZIR_Resampler_GetMaxOutputNum(" + std::to_string(frames) + ")", bound),
        false);
  }
  // A ratio moved by an adjustment may write a frame or two past the bound
  // of the ratio in force when the block started.
  const std::size_t room =
      static_cast<std::size_t>(bound + 2) * static_cast<std::size_t>(channels_);
  // Only grows, so its tail may hold samples of an earlier block; just the n frames reported are
  // copied out below.
  if (scratch_.size() < room) scratch_.resize(room);
  const int32_t n =
      ZIR_Resampler_Process(handle_, in, static_cast<uint32_t>(frames), scratch_.data());
  if (n < 0) {
    throw LibraryError(n, error_text("ZIR_Resampler_Process", n), false);
  }
  // Exact because frames is a multiple of down_ here: with up_ 2 and down_ 3, a block of 2046 must
  // give 682 * 2 = 1364 frames.
  if (ratio_engine_ && n != frames / down_ * up_) {
    // The integer-ratio engine reports a refused block as 0 frames (and
    // has written a diagnostic line saying why).
    throw LibraryError(RES_ERR_PROCESS_FAIL,
                       "ZIR_Resampler_Process wrote " + std::to_string(n) +
                           " frames for a block of " + std::to_string(frames) + " (expected " +
                           std::to_string(frames / down_ * up_) +
                           "): " + ZIR_Resampler_StrError(RES_ERR_PROCESS_FAIL),
                       false);
  }
  if (n > bound + 2) {
    throw LibraryError(
        RES_ERR_PROCESS_FAIL,
        error_text("ZIR_Resampler_Process wrote past its bound", RES_ERR_PROCESS_FAIL), false);
  }
  out->insert(out->end(), scratch_.begin(),
              scratch_.begin() + static_cast<std::ptrdiff_t>(n) * channels_);
}

void Converter::drain_whole_blocks(std::vector<int16_t>* out) {
  const std::size_t ch = static_cast<std::size_t>(channels_);
  const std::size_t have = pending_.size() / ch;
  std::size_t done = 0;
  while (have - done >= static_cast<std::size_t>(granularity_)) {
    const std::size_t whole = (have - done) / granularity_ * granularity_;
    // block_ is itself a multiple of granularity_, so the cap keeps the rest aligned and the loop
    // ends with less than one granularity left.
    const int32_t frames = static_cast<int32_t>(std::min<std::size_t>(whole, block_));
    process_block(pending_.data() + done * ch, frames, out);
    done += static_cast<std::size_t>(frames);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done * ch));
}

void Converter::feed(const int16_t* in, std::size_t frames, std::vector<int16_t>* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  check_open();
  const std::size_t ch = static_cast<std::size_t>(channels_);
  const std::size_t kept = pending_.size() / ch;
  std::size_t used = 0;
  // Complete the kept block first, then take whole blocks straight from the
  // caller's frames; only a last incomplete block is copied.
  if (kept > 0) {
    // With a granularity of 147 and 100 frames kept, 47 are needed. If the caller brings only 30,
    // all go to pending_, nothing is converted and 130 wait for the next call.
    const std::size_t need = static_cast<std::size_t>(granularity_) - kept % granularity_;
    used = std::min(need, frames);
    pending_.insert(pending_.end(), in, in + used * ch);
    drain_whole_blocks(out);
  }
  while (frames - used >= static_cast<std::size_t>(granularity_)) {
    const std::size_t whole = (frames - used) / granularity_ * granularity_;
    const int32_t n = static_cast<int32_t>(std::min<std::size_t>(whole, block_));
    process_block(in + used * ch, n, out);
    used += static_cast<std::size_t>(n);
  }
  // Fewer than granularity_ frames are left here, possibly none.
  pending_.insert(pending_.end(), in + used * ch, in + frames * ch);
}

void Converter::flush(std::vector<int16_t>* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  check_open();
  const std::size_t ch = static_cast<std::size_t>(channels_);
  const std::size_t kept = pending_.size() / ch;
  if (kept == 0) return;
  // Rounds up: 100 kept frames at a granularity of 147 give 246 / 147 * 147 = 147, so 47 frames of
  // silence are added.
  const std::size_t padded = (kept + granularity_ - 1) / granularity_ * granularity_;
  pending_.resize(padded * ch, 0);
  drain_whole_blocks(out);
}

void Converter::feed_silence(std::size_t frames, std::vector<int16_t>* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  check_open();
  const std::size_t ch = static_cast<std::size_t>(channels_);
  // The silence goes straight to process_block and not behind pending_, so kept frames must be
  // flushed first or they would follow it in the stream.
  const std::size_t whole = (frames + granularity_ - 1) / granularity_ * granularity_;
  const std::vector<int16_t> zeros(std::min<std::size_t>(whole, block_) * ch, 0);
  for (std::size_t fed = 0; fed < whole;) {
    const int32_t n = static_cast<int32_t>(std::min<std::size_t>(whole - fed, block_));
    process_block(zeros.data(), n, out);
    fed += static_cast<std::size_t>(n);
  }
}

void Converter::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  check_open();
  const int32_t rc = ZIR_Resampler_Reset(handle_);
  if (rc != 0) throw LibraryError(rc, error_text("ZIR_Resampler_Reset", rc), false);
  // Reached only when the library has reset; after a failure the kept frames are still there.
  pending_.clear();
}

// Frames still in pending_ are converted later, hence with the new adjustment.
void Converter::set_ratio_adjust(int32_t ppb) {
  std::lock_guard<std::mutex> lock(mutex_);
  check_open();
  const int32_t rc = ZIR_Resampler_SetRatioAdjust(handle_, ppb);
  if (rc != 0) {
    throw LibraryError(rc, error_text("set_ratio_adjust(" + std::to_string(ppb) + ")", rc),
                       rc == RES_ERR_INVALID_ARG);
  }
}

ZirResamplerInfo Converter::info() {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_unlocked();
}

// Expects mutex_ to be held: info() has locked it already, and a std::mutex must not be locked
// twice by one thread.
ZirResamplerInfo Converter::info_unlocked() {
  check_open();
  ZirResamplerInfo ri{};
  ri.struct_size = sizeof ri;
  const int32_t rc = ZIR_Resampler_GetInfo(handle_, &ri);
  if (rc != 0) throw LibraryError(rc, error_text("ZIR_Resampler_GetInfo", rc), false);
  return ri;
}

int32_t Converter::max_output(int64_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  check_open();
  // Values outside 32 bits become UINT32_MAX instead of wrapping: 4294967297 would otherwise pass
  // as 1. The error text still shows the caller's number.
  const uint32_t n = frames < 0 || frames > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frames);
  const int32_t rc = ZIR_Resampler_GetMaxOutputNum(handle_, n);
  if (rc < 0) {
    throw LibraryError(
        rc, error_text("ZIR_Resampler_GetMaxOutputNum(" + std::to_string(frames) + ")", rc), true);
  }
  return rc;
}

}  // namespace mulo_py
