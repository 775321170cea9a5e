// SPDX-License-Identifier: MIT
// libsamplerate, float API; the int16 <-> float conversions are part of every
// timed call, as they are for a caller holding int16 audio. A call may leave
// the last input frames unused (the linear converter sometimes holds one
// back); they are carried to the front of the next call, as a streaming
// caller must do.
#include <samplerate.h>

#include <cstring>

#include "bench_common.h"

namespace bench {
namespace {

class Src final : public Converter {
 public:
  Src(const Case& c, SRC_STATE* s)
      : Converter(c),
        s_(s),
        fin_(static_cast<std::size_t>((c.block + kCarryRoom) * c.channels)),
        fout_(static_cast<std::size_t>(max_out(c.block) * c.channels)) {}
  ~Src() override { src_delete(s_); }
  int32_t process(const int16_t* in, int32_t frames, int16_t* out) override {
    const int32_t ch = case_.channels;
    to_float(in, fin_.data() + carry_ * ch, frames * ch);
    SRC_DATA d{};
    d.data_in = fin_.data();
    d.data_out = fout_.data();
    d.input_frames = carry_ + frames;
    d.output_frames = max_out(frames);
    d.src_ratio = static_cast<double>(case_.out_rate) / case_.in_rate;
    d.end_of_input = 0;
    if (src_process(s_, &d) != 0) {
      return -1;
    }
    const int32_t left = static_cast<int32_t>(d.input_frames - d.input_frames_used);
    if (left < 0 || left > kCarryRoom) {
      return -1;
    }
    if (left > 0) {
      std::memmove(fin_.data(), fin_.data() + d.input_frames_used * ch,
                   static_cast<std::size_t>(left * ch) * sizeof(float));
    }
    carry_ = left;
    const int32_t n = static_cast<int32_t>(d.output_frames_gen);
    to_int16(fout_.data(), out, n * ch);
    return n;
  }

 private:
  static constexpr int32_t kCarryRoom = 64;
  SRC_STATE* s_;
  int32_t carry_ = 0;
  std::vector<float> fin_;
  std::vector<float> fout_;
};

Factory src_factory(int type) {
  return [type](const Case& c, std::string& why) -> std::unique_ptr<Converter> {
    int err = 0;
    SRC_STATE* s = src_new(type, c.channels, &err);
    if (s == nullptr) {
      why = src_strerror(err);
      return nullptr;
    }
    return std::make_unique<Src>(c, s);
  };
}

}  // namespace

void add_samplerate(std::vector<Impl>& impls) {
  impls.push_back({"src_sinc_fastest", src_factory(SRC_SINC_FASTEST)});
  impls.push_back({"src_linear", src_factory(SRC_LINEAR)});
}

}  // namespace bench
