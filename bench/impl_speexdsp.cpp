// SPDX-License-Identifier: MIT
// speexdsp, int16 interleaved API.
#include <speex/speex_resampler.h>

#include "bench_common.h"

namespace bench {
namespace {

// Runs speexdsp behind the Converter interface. A factory holds only a quality number; each call
// to it builds a new resampler state for the case and hands it to a Speex, which destroys it. That
// state keeps filter history, so blocks must arrive in stream order.
class Speex final : public Converter {
 public:
  Speex(const Case& c, SpeexResamplerState* s) : Converter(c), s_(s) {}
  ~Speex() override { speex_resampler_destroy(s_); }
  int32_t process(const int16_t* in, int32_t frames, int16_t* out) override {
    // Both lengths go in as the frames available per channel and come back as frames consumed and
    // written, so they are set again on every call.
    spx_uint32_t in_len = static_cast<spx_uint32_t>(frames);
    spx_uint32_t out_len = static_cast<spx_uint32_t>(max_out(frames));
    // Unconsumed input has nowhere to wait for the next call, so a short read is an error.
    if (speex_resampler_process_interleaved_int(s_, in, &in_len, out, &out_len) !=
            RESAMPLER_ERR_SUCCESS ||
        in_len != static_cast<spx_uint32_t>(frames)) {
      return -1;
    }
    return static_cast<int32_t>(out_len);
  }

 private:
  SpeexResamplerState* s_;
};

Factory speex_factory(int quality) {
  return [quality](const Case& c, std::string& why) -> std::unique_ptr<Converter> {
    int err = 0;
    SpeexResamplerState* s = speex_resampler_init(
        static_cast<spx_uint32_t>(c.channels), static_cast<spx_uint32_t>(c.in_rate),
        static_cast<spx_uint32_t>(c.out_rate), quality, &err);
    if (s == nullptr) {
      why = speex_resampler_strerror(err);
      return nullptr;
    }
    return std::make_unique<Speex>(c, s);
  };
}

}  // namespace

void add_speexdsp(std::vector<Impl>& impls) {
  impls.push_back({"speexdsp_q2", speex_factory(2)});
  impls.push_back({"speexdsp_q4", speex_factory(4)});
  // Settings of the HIGH class.
  impls.push_back({"speexdsp_q5", speex_factory(5), true});
  impls.push_back({"speexdsp_q8", speex_factory(8), true});
}

}  // namespace bench
