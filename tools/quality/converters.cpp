// SPDX-License-Identifier: MIT
#include "converters.h"

#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis.h"
#include "mulo_res.h"

namespace quality {

namespace {

// One row ties a converter id to the short key it is looked up by and the label it is shown under.
struct Info {
  ConverterId id;
  const char* key;
  const char* label;
};

// Rows are found by linear search, so their order is free except for the first, which info() falls
// back to. Keys have to stay distinct, because converter_from_key() stops at the first match.
constexpr Info kInfo[] = {
    {ConverterId::kOurs, "ours", "mulo_RES"},
    {ConverterId::kOursMedium, "medium", "mulo_RES MEDIUM"},
    {ConverterId::kOursHigh, "high", "mulo_RES HIGH"},
    {ConverterId::kSrcSincFastest, "src_fastest", "libsamplerate SRC_SINC_FASTEST"},
    {ConverterId::kSrcLinear, "src_linear", "libsamplerate SRC_LINEAR"},
    {ConverterId::kSpeex2, "speex_q2", "speexdsp quality 2"},
    {ConverterId::kSpeex4, "speex_q4", "speexdsp quality 4 (default)"},
    {ConverterId::kSoxrQuick, "soxr_qq", "soxr QQ (quick)"},
    {ConverterId::kSoxrHigh, "soxr_hq", "soxr HQ (default)"},
    {ConverterId::kIdeal, "ideal", "ideal converter (measurement floor)"},
};

// An id without a row yields the first row instead of failing, so a newly added converter would
// carry the first one's key and label until it gets its own row.
const Info& info(ConverterId id) {
  for (const Info& i : kInfo) {
    if (i.id == id) {
      return i;
    }
  }
  return kInfo[0];
}

// Full scale for both directions: process() divides by it and to_int16() multiplies by it. As a
// power of two it keeps every 16-bit value exact in a float, so a sample passed through unchanged
// comes back identical, e.g. 12345 / 32768 * 32768 = 12345.
constexpr float kScale = 32768.0f;

// A peer that neither takes input nor gives output is done when all input is
// in, and stuck otherwise.
bool stalled(size_t used, size_t n, std::string* error) {
  // The run() loops ask this only after a call that moved nothing, so true ends the block
  // successfully and false fails it with input left over.
  if (used >= n) {
    return true;
  }
  *error = "converter stopped taking input";
  return false;
}

// This library through ZIR_Resampler_*, in the blocks the caller hands it.
class OursStream final : public Stream {
 public:
  // Takes ownership of the handle and destroys it with the stream; copying is deleted because two
  // owners would destroy it twice.
  explicit OursStream(ResamplerHandle h) : h_(h) {}
  ~OursStream() override { ZIR_Resampler_Destroy(h_); }
  OursStream(const OursStream&) = delete;
  OursStream& operator=(const OursStream&) = delete;

  bool process(const int16_t* in, uint32_t n, std::vector<int16_t>* out,
               std::string* error) override {
    const int32_t cap = ZIR_Resampler_GetMaxOutputNum(h_, n);
    if (cap < 0) {
      *error = "output bound failed: " + std::to_string(cap);
      return false;
    }
    // The vector collects the output of the whole stream, so this block is appended: grow by the
    // upper bound, let the library write behind the earlier frames, then cut back to the count it
    // returned.
    const size_t base = out->size();
    out->resize(base + static_cast<size_t>(cap));
    const int32_t got = ZIR_Resampler_Process(h_, in, n, out->data() + base);
    // A count above the announced bound is treated as an error too. Either way the vector returns
    // to its old length, so no part of a failed block stays in it.
    if (got < 0 || got > cap) {
      out->resize(base);
      char buf[64];
      // Negative codes are printed as their 32-bit pattern, so -1 would read 0xffffffff.
      std::snprintf(buf, sizeof buf, "process returned 0x%08x", static_cast<unsigned>(got));
      *error = buf;
      return false;
    }
    out->resize(base + static_cast<size_t>(got));
    return true;
  }

 private:
  ResamplerHandle h_;
};

// Peers work on floats; their output is rounded to 16 bits like a file writer.
class FloatStream : public Stream {
 public:
  // Scales the block to floats, lets the derived class convert it through run(), then rounds the
  // result. If run() fails, the samples it had already produced are dropped and the caller's
  // vector is unchanged.
  bool process(const int16_t* in, uint32_t n, std::vector<int16_t>* out,
               std::string* error) override {
    fin_.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      fin_[i] = static_cast<float>(in[i]) / kScale;
    }
    fout_.clear();
    if (!run(fin_.data(), n, &fout_, error)) {
      return false;
    }
    for (float v : fout_) {
      out->push_back(to_int16(v));
    }
    return true;
  }

 protected:
  // Converts all n input samples, appending every output produced.
  virtual bool run(const float* in, size_t n, std::vector<float>* out, std::string* error) = 0;

 private:
  // Both buffers are members only to reuse their memory from block to block; no samples carry over
  // between calls.
  std::vector<float> fin_;
  std::vector<float> fout_;
};

class SrcStream final : public FloatStream {
 public:
  SrcStream(SRC_STATE* s, double ratio) : s_(s), ratio_(ratio) {}
  ~SrcStream() override { src_delete(s_); }
  SrcStream(const SrcStream&) = delete;
  SrcStream& operator=(const SrcStream&) = delete;

 protected:
  // Calls the library until one call neither takes input nor gives output. Having used all input
  // is not enough to stop, since a single call delivers at most 4096 frames and more may be
  // waiting; the later calls then pass zero input frames to drain it.
  bool run(const float* in, size_t n, std::vector<float>* out, std::string* error) override {
    float buf[4096];
    size_t used = 0;
    for (;;) {
      SRC_DATA d{};
      d.data_in = in + used;
      d.input_frames = static_cast<long>(n - used);
      d.data_out = buf;
      d.output_frames = static_cast<long>(sizeof buf / sizeof buf[0]);
      // The stream goes on with the next block, so the library is never told to flush and the tail
      // it still holds is not delivered.
      d.end_of_input = 0;
      d.src_ratio = ratio_;
      const int err = src_process(s_, &d);
      if (err != 0) {
        *error = src_strerror(err);
        return false;
      }
      out->insert(out->end(), buf, buf + d.output_frames_gen);
      used += static_cast<size_t>(d.input_frames_used);
      if (d.input_frames_used == 0 && d.output_frames_gen == 0) {
        return stalled(used, n, error);
      }
    }
  }

 private:
  SRC_STATE* s_;
  double ratio_;
};

class SpeexStream final : public FloatStream {
 public:
  explicit SpeexStream(SpeexResamplerState* s) : s_(s) {}
  ~SpeexStream() override { speex_resampler_destroy(s_); }
  SpeexStream(const SpeexStream&) = delete;
  SpeexStream& operator=(const SpeexStream&) = delete;

 protected:
  bool run(const float* in, size_t n, std::vector<float>* out, std::string* error) override {
    float buf[4096];
    size_t used = 0;
    for (;;) {
      // Both lengths work in two directions: they go in as the frames available and the room in
      // buf, and come back as the frames consumed and written. They must therefore be set afresh
      // on every pass.
      spx_uint32_t in_len = static_cast<spx_uint32_t>(n - used);
      spx_uint32_t out_len = sizeof buf / sizeof buf[0];
      const int err = speex_resampler_process_float(s_, 0, in + used, &in_len, buf, &out_len);
      if (err != RESAMPLER_ERR_SUCCESS) {
        *error = speex_resampler_strerror(err);
        return false;
      }
      out->insert(out->end(), buf, buf + out_len);
      used += in_len;
      if (in_len == 0 && out_len == 0) {
        return stalled(used, n, error);
      }
    }
  }

 private:
  SpeexResamplerState* s_;
};

class SoxrStream final : public FloatStream {
 public:
  explicit SoxrStream(soxr_t s) : s_(s) {}
  ~SoxrStream() override { soxr_delete(s_); }
  SoxrStream(const SoxrStream&) = delete;
  SoxrStream& operator=(const SoxrStream&) = delete;

 protected:
  bool run(const float* in, size_t n, std::vector<float>* out, std::string* error) override {
    float buf[4096];
    size_t used = 0;
    for (;;) {
      size_t idone = 0;
      size_t odone = 0;
      // A non-null input pointer with zero length asks for more output
      // without ending the stream.
      soxr_error_t err =
          soxr_process(s_, in + used, n - used, &idone, buf, sizeof buf / sizeof buf[0], &odone);
      if (err != nullptr) {
        *error = err;
        return false;
      }
      out->insert(out->end(), buf, buf + odone);
      used += idone;
      if (idone == 0 && odone == 0) {
        return stalled(used, n, error);
      }
    }
  }

 private:
  soxr_t s_;
};

// The ideal converter for inputs that repeat every rate_quanta(in) frames: it
// waits for the first period, then delivers the exact band-limited output
// frames owed so far, floor(input frames x fo / fi), with no delay.
class IdealStream final : public Stream {
 public:
  IdealStream(int32_t in_rate, int32_t out_rate) : in_rate_(in_rate), out_rate_(out_rate) {}

  bool process(const int16_t* in, uint32_t n, std::vector<int16_t>* out, std::string*) override {
    const size_t n_in = static_cast<size_t>(rate_quanta(in_rate_));
    // Only the first period is stored. With 8000 Hz input it is 1280 frames, so blocks of 480
    // contribute 480, 480, 320 and then 0. The inner min keeps the unsigned subtraction from
    // wrapping.
    const size_t take = std::min<size_t>(n, n_in - std::min(n_in, first_.size()));
    first_.insert(first_.end(), in, in + take);
    // Counts the whole block, including frames not stored, because each of them still adds to the
    // output owed.
    in_frames_ += n;
    // Runs once, as soon as the period is complete; ideal_period() reads a full period from the
    // pointer.
    if (period_.empty() && first_.size() == n_in) {
      period_ = ideal_period(in_rate_, out_rate_, first_.data());
    }
    if (period_.empty()) {
      return true;
    }
    // Worked out from running totals so that fractions are not lost at block ends. From 48000 to
    // 44100 Hz, a block of 441 owes 405.17 frames; after 100 blocks the total is 40516, where
    // rounding down each block would give 40500. The first block after the wait also catches up on
    // everything held back.
    const uint64_t owed =
        in_frames_ * static_cast<uint64_t>(out_rate_) / static_cast<uint64_t>(in_rate_);
    for (; out_frames_ < owed; ++out_frames_) {
      // Output frame 0 is the start of the period, so the index modulo its length keeps the phase
      // across blocks.
      out->push_back(period_[out_frames_ % period_.size()]);
    }
    return true;
  }

 private:
  int32_t in_rate_;
  int32_t out_rate_;
  std::vector<int16_t> first_;
  std::vector<int16_t> period_;
  uint64_t in_frames_ = 0;
  uint64_t out_frames_ = 0;
};

}  // namespace

const char* converter_key(ConverterId id) { return info(id).key; }
const char* converter_label(ConverterId id) { return info(id).label; }

// Leaves *id untouched when no key matches.
bool converter_from_key(const std::string& key, ConverterId* id) {
  for (const Info& i : kInfo) {
    if (key == i.key) {
      *id = i.id;
      return true;
    }
  }
  return false;
}

// Rounds first and clamps before the cast, since converting an out-of-range float to an integer is
// undefined. An input of 1.0 scales to 32768 and becomes 32767, while -1.0 fits exactly as -32768.
int16_t to_int16(float v) {
  const float s = std::nearbyint(v * kScale);
  if (s >= 32767.0f) {
    return 32767;
  }
  if (s <= -32768.0f) {
    return -32768;
  }
  return static_cast<int16_t>(s);
}

// Returns a stream that owns its library state, or null with the reason in *why; on success *why
// is not written.
std::unique_ptr<Stream> open_stream(ConverterId id, int32_t in_rate, int32_t out_rate,
                                    std::string* why) {
  // Output over input, the direction libsamplerate expects: 8000 to 16000 gives 2.0. The other
  // libraries take the two rates themselves.
  const double ratio = static_cast<double>(out_rate) / static_cast<double>(in_rate);
  switch (id) {
    case ConverterId::kOurs: {
      ResamplerHandle h = ZIR_Resampler_Create(in_rate, out_rate, 1);
      if (h == nullptr) {
        *why = "not available";
        return nullptr;
      }
      return std::make_unique<OursStream>(h);
    }
    case ConverterId::kOursMedium:
    case ConverterId::kOursHigh: {
      const int32_t level = id == ConverterId::kOursHigh ? ZIR_QUALITY_HIGH : ZIR_QUALITY_MEDIUM;
      int32_t err = 0;
      ResamplerHandle h = ZIR_Resampler_CreateEx(in_rate, out_rate, 1, level, &err);
      if (h == nullptr) {
        *why = "not available";
        return nullptr;
      }
      return std::make_unique<OursStream>(h);
    }
    case ConverterId::kSrcSincFastest:
    case ConverterId::kSrcLinear: {
      int err = 0;
      SRC_STATE* s =
          src_new(id == ConverterId::kSrcLinear ? SRC_LINEAR : SRC_SINC_FASTEST, 1, &err);
      if (s == nullptr) {
        *why = src_strerror(err);
        return nullptr;
      }
      return std::make_unique<SrcStream>(s, ratio);
    }
    case ConverterId::kSpeex2:
    case ConverterId::kSpeex4: {
      int err = 0;
      SpeexResamplerState* s = speex_resampler_init(
          1, static_cast<spx_uint32_t>(in_rate), static_cast<spx_uint32_t>(out_rate),
          id == ConverterId::kSpeex2 ? 2 : SPEEX_RESAMPLER_QUALITY_DEFAULT, &err);
      if (s == nullptr) {
        *why = speex_resampler_strerror(err);
        return nullptr;
      }
      return std::make_unique<SpeexStream>(s);
    }
    case ConverterId::kSoxrQuick:
    case ConverterId::kSoxrHigh: {
      soxr_error_t err = nullptr;
      // Samples are 32-bit floats on both sides, matching the buffers FloatStream hands to run().
      const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
      const soxr_quality_spec_t q =
          soxr_quality_spec(id == ConverterId::kSoxrQuick ? SOXR_QQ : SOXR_HQ, 0);
      soxr_t s = soxr_create(in_rate, out_rate, 1, &err, &io, &q, nullptr);
      if (s == nullptr || err != nullptr) {
        *why = err != nullptr ? err : "soxr_create failed";
        // No SoxrStream takes over the handle on this path, so one returned together with an error
        // has to be released here.
        soxr_delete(s);
        return nullptr;
      }
      return std::make_unique<SoxrStream>(s);
    }
    case ConverterId::kIdeal:
      // Nothing is computed yet; the conversion happens inside process() once a full input period
      // has arrived.
      return std::make_unique<IdealStream>(in_rate, out_rate);
  }
  *why = "unknown converter";
  return nullptr;
}

}  // namespace quality
