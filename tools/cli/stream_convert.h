// SPDX-License-Identifier: MIT
// Converts a whole stream of frames through one converter, block by block:
// at the end of the input it feeds silence until the filter delay has come
// out, and it drops the leading delay, so the output is time-aligned with the
// input and has round(in_frames * out_rate / in_rate) frames. In raw mode it
// keeps the converter's output exactly as it comes for the input.
#ifndef ZIR_RESAMPLE_STREAM_CONVERT_H
#define ZIR_RESAMPLE_STREAM_CONVERT_H

#include <cstdint>
#include <string>

#include "engine_info.h"
#include "mulo_res.h"

namespace zir_cli {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Reads up to `frames` interleaved frames into buf; returns the frames
  // read (0 at the end) or -1 on a read error.
  virtual int64_t read(int16_t* buf, int64_t frames) = 0;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Writes `frames` interleaved frames; false on a write error.
  virtual bool write(const int16_t* buf, int64_t frames) = 0;
};

struct StreamSettings {
  int32_t in_rate = 0;
  int32_t out_rate = 0;
  int32_t channels = 1;
  int32_t block = 0;  // frames per process call, a multiple of the granularity
  bool raw = false;
  int32_t adjust_ppb = 0;  // ratio adjustment set on the converter
};

struct StreamResult {
  enum class Status { kOk, kReadError, kWriteError, kLibraryError };
  Status status = Status::kOk;
  std::string message;       // why, when status is not kOk
  int64_t in_frames = 0;     // frames read from the source
  int64_t out_frames = 0;    // frames written to the sink
  int64_t dropped = 0;       // leading frames removed (0 in raw mode)
  int64_t flush_frames = 0;  // frames of silence fed after the input (incl. padding)
};

// round(in_frames * out_rate / in_rate), halves rounded up.
int64_t expected_output_frames(int64_t in_frames, int32_t in_rate, int32_t out_rate);

// Frames dropped at the start of an aligned stream: the delay rounded to the
// nearest frame.
int64_t leading_frames_to_drop(const EngineInfo& info);

StreamResult convert_stream(ResamplerHandle handle, const EngineInfo& info,
                            const StreamSettings& settings, FrameSource& source, FrameSink& sink);

// "RES_ERR_INVALID_SAMPLES (0x80000003)" and the like.
std::string describe_error_code(int32_t code);

}  // namespace zir_cli

#endif
