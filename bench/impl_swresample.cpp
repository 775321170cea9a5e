// SPDX-License-Identifier: MIT
// libswresample with its default filter, s16 interleaved in and out.
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "bench_common.h"

namespace bench {
namespace {

// Converts interleaved 16-bit blocks through a libswresample context. make_swr allocates and
// initialises the context, then a Swr object takes it over and frees it. On failure the error text
// goes into why and no converter is made.
class Swr final : public Converter {
 public:
  Swr(const Case& c, SwrContext* s) : Converter(c), s_(s) {}
  ~Swr() override { swr_free(&s_); }
  int32_t process(const int16_t* in, int32_t frames, int16_t* out) override {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(in);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out);
    // Packed samples occupy one plane, so the address of a single pointer serves as the plane
    // array. The result is frames per channel, or a negative error code.
    return swr_convert(s_, &dst, max_out(frames), &src, frames);
  }

 private:
  SwrContext* s_;
};

std::unique_ptr<Converter> make_swr(const Case& c, std::string& why) {
  AVChannelLayout layout;
  av_channel_layout_default(&layout, c.channels);
  SwrContext* s = nullptr;
  int rc = swr_alloc_set_opts2(&s, &layout, AV_SAMPLE_FMT_S16, c.out_rate, &layout,
                               AV_SAMPLE_FMT_S16, c.in_rate, 0, nullptr);
  if (rc >= 0) {
    rc = swr_init(s);
  }
  av_channel_layout_uninit(&layout);
  if (rc < 0) {
    char msg[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, msg, sizeof msg);
    why = msg;
    // Serves both failures, as swr_free accepts a null context.
    swr_free(&s);
    return nullptr;
  }
  return std::make_unique<Swr>(c, s);
}

}  // namespace

void add_swresample(std::vector<Impl>& impls) { impls.push_back({"swr_default", make_swr}); }

}  // namespace bench
