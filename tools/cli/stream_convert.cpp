// SPDX-License-Identifier: MIT
#include "stream_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "mulo_res_common.h"

namespace zir_cli {
namespace {

// Output frames on their way to the sink: the leading delay is skipped, and
// frames are released only up to a limit that the input read so far
// guarantees, so a padded last block never adds frames to an aligned stream.
class OutputQueue {
 public:
  OutputQueue(FrameSink& sink, int32_t channels, int64_t skip)
      : sink_(sink), channels_(channels), skip_(skip) {}

  void push(const int16_t* frames, int64_t count) {
    const int64_t skipped = std::min(skip_, count);
    skip_ -= skipped;
    pending_.insert(pending_.end(), frames + skipped * channels_, frames + count * channels_);
  }

  int64_t available() const { return written_ + pending_frames(); }
  int64_t written() const { return written_; }

  // Writes pending frames until `limit` frames have been written in all.
  bool release(int64_t limit) {
    const int64_t n = std::min(pending_frames(), limit - written_);
    if (n <= 0) {
      return true;
    }
    if (!sink_.write(pending_.data(), n)) {
      return false;
    }
    pending_.erase(pending_.begin(), pending_.begin() + n * channels_);
    written_ += n;
    return true;
  }

 private:
  int64_t pending_frames() const { return static_cast<int64_t>(pending_.size()) / channels_; }

  FrameSink& sink_;
  int32_t channels_;
  int64_t skip_;
  int64_t written_ = 0;
  std::vector<int16_t> pending_;
};

StreamResult fail(StreamResult r, StreamResult::Status status, std::string message) {
  r.status = status;
  r.message = std::move(message);
  return r;
}

}  // namespace

int64_t expected_output_frames(int64_t in_frames, int32_t in_rate, int32_t out_rate) {
  return (2 * in_frames * out_rate + in_rate) / (2 * static_cast<int64_t>(in_rate));
}

int64_t leading_frames_to_drop(const EngineInfo& info) { return std::llround(info.latency); }

std::string describe_error_code(int32_t code) {
  const char* name = nullptr;
  switch (code) {
    case RES_ERR_NULL_HANDLE:
      name = "RES_ERR_NULL_HANDLE";
      break;
    case RES_ERR_NULL_BUFFER:
      name = "RES_ERR_NULL_BUFFER";
      break;
    case RES_ERR_INVALID_SAMPLES:
      name = "RES_ERR_INVALID_SAMPLES";
      break;
    case RES_ERR_INVALID_CHANNELS:
      name = "RES_ERR_INVALID_CHANNELS";
      break;
    case RES_ERR_INVALID_BIT_WIDTH:
      name = "RES_ERR_INVALID_BIT_WIDTH";
      break;
    case RES_ERR_PROCESS_FAIL:
      name = "RES_ERR_PROCESS_FAIL";
      break;
    case RES_ERR_NULL_POINTER:
      name = "RES_ERR_NULL_POINTER";
      break;
    default:
      break;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s (0x%08x)", name != nullptr ? name : "error",
                static_cast<unsigned>(code));
  return buf;
}

// The aligned output length; with an adjustment, of the ratio in force.
static int64_t target_frames(int64_t in_frames, const StreamSettings& s) {
  if (s.adjust_ppb == 0) {
    return expected_output_frames(in_frames, s.in_rate, s.out_rate);
  }
  return std::llround(static_cast<double>(in_frames) * s.out_rate / s.in_rate *
                      (1.0 + s.adjust_ppb * 1e-9));
}

StreamResult convert_stream(ResamplerHandle handle, const EngineInfo& info, const StreamSettings& s,
                            FrameSource& source, FrameSink& sink) {
  StreamResult r;
  const int32_t ch = s.channels;
  const int32_t block = s.block;
  // With an adjustment a later block may write a frame or two more than the
  // first one's bound.
  const int32_t slack = s.adjust_ppb != 0 ? 2 : 0;
  const int32_t bound = ZIR_Resampler_GetMaxOutputNum(handle, static_cast<uint32_t>(block)) + slack;
  if (bound < slack) {
    return fail(r, StreamResult::Status::kLibraryError,
                "ZIR_Resampler_GetMaxOutputNum(" + std::to_string(block) + ") returned " +
                    describe_error_code(bound - slack));
  }
  std::vector<int16_t> in(static_cast<std::size_t>(block) * ch);
  std::vector<int16_t> out(static_cast<std::size_t>(bound) * ch);
  r.dropped = s.raw ? 0 : leading_frames_to_drop(info);
  OutputQueue queue(sink, ch, r.dropped);
  const int64_t unlimited = INT64_MAX;

  // One process call on the first `frames` frames of `in`.
  auto process = [&](int32_t frames) -> bool {
    const int32_t n =
        ZIR_Resampler_Process(handle, in.data(), static_cast<uint32_t>(frames), out.data());
    if (n < 0) {
      r = fail(r, StreamResult::Status::kLibraryError,
               "ZIR_Resampler_Process returned " + describe_error_code(n));
      return false;
    }
    // The integer-ratio engine writes exactly frames * L / M for the block
    // lengths used here and reports a failure as 0; a count off that is a
    // failure (the engine has printed why).
    if (info.kind == EngineKind::kRatio && n != frames / info.down * info.up) {
      r = fail(r, StreamResult::Status::kLibraryError,
               "ZIR_Resampler_Process returned " + std::to_string(n) + " frames for a block of " +
                   std::to_string(frames) + " (expected " +
                   std::to_string(frames / info.down * info.up) + ")");
      return false;
    }
    if (n > bound) {
      r = fail(r, StreamResult::Status::kLibraryError,
               "ZIR_Resampler_Process wrote more frames than its bound");
      return false;
    }
    queue.push(out.data(), n);
    return true;
  };

  bool at_end = false;
  while (!at_end) {
    int64_t got = 0;
    while (got < block) {
      const int64_t n = source.read(in.data() + got * ch, block - got);
      if (n < 0) {
        return fail(r, StreamResult::Status::kReadError, "read error");
      }
      if (n == 0) {
        at_end = true;
        break;
      }
      got += n;
    }
    if (got == 0) {
      break;
    }
    r.in_frames += got;
    // A short last block is padded with silence to a length the converter
    // accepts.
    const int64_t padded = (got + info.granularity - 1) / info.granularity * info.granularity;
    std::fill(in.begin() + got * ch, in.begin() + padded * ch, int16_t{0});
    r.flush_frames += padded - got;
    if (!process(static_cast<int32_t>(padded))) {
      return r;
    }
    const int64_t limit = s.raw ? unlimited : target_frames(r.in_frames, s);
    if (!queue.release(limit)) {
      return fail(r, StreamResult::Status::kWriteError, "write error");
    }
  }

  if (!s.raw) {
    // Feed silence until the delayed end of the input has come out. The
    // limit allows the whole delay plus a few blocks; a converter that
    // stops producing output ends the conversion with an error instead of
    // looping.
    const int64_t target = target_frames(r.in_frames, s);
    const int64_t delay_in =
        static_cast<int64_t>(std::ceil((info.latency + 2.0) * s.in_rate / s.out_rate));
    const int64_t max_flush = delay_in + 4 * static_cast<int64_t>(block);
    std::fill(in.begin(), in.end(), int16_t{0});
    int64_t fed = 0;
    while (queue.available() < target) {
      if (fed >= max_flush) {
        return fail(r, StreamResult::Status::kLibraryError,
                    "the converter stopped producing output after " +
                        std::to_string(queue.available()) + " of " + std::to_string(target) +
                        " frames");
      }
      if (!process(block)) {
        return r;
      }
      fed += block;
    }
    r.flush_frames += fed;
    if (!queue.release(target)) {
      return fail(r, StreamResult::Status::kWriteError, "write error");
    }
  } else if (!queue.release(unlimited)) {
    return fail(r, StreamResult::Status::kWriteError, "write error");
  }
  r.out_frames = queue.written();
  return r;
}

}  // namespace zir_cli
