// SPDX-License-Identifier: MIT
// zita-resampler (fixed-ratio Resampler, half filter length 16 or 32), float API;
// the int16 <-> float conversions are part of every timed call.
#include <zita-resampler/resampler.h>

#include "bench_common.h"

namespace bench {
namespace {

// Runs zita-resampler behind the Converter interface in two steps: construction sizes the float
// buffers, then setup configures the filter and must succeed before process is called. The factory
// does both and hands out only a configured object. Each process call converts to float, resamples
// and converts back.
class Zita final : public Converter {
 public:
  Zita(const Case& c, unsigned hlen)
      : Converter(c),
        hlen_(hlen),
        fin_(static_cast<std::size_t>(c.block * c.channels)),
        fout_(static_cast<std::size_t>(max_out(c.block) * c.channels)) {}
  int setup() {
    return r_.setup(static_cast<unsigned>(case_.in_rate), static_cast<unsigned>(case_.out_rate),
                    static_cast<unsigned>(case_.channels), hlen_);
  }
  int32_t process(const int16_t* in, int32_t frames, int16_t* out) override {
    const int32_t ch = case_.channels;
    const int32_t room = max_out(frames);
    // fin_ has room for case_.block frames, so frames must not exceed that.
    to_float(in, fin_.data(), frames * ch);
    // The resampler advances both pointers and counts both counts down as it runs, so all four are
    // set afresh for each block.
    r_.inp_count = static_cast<unsigned>(frames);
    r_.inp_data = fin_.data();
    r_.out_count = static_cast<unsigned>(room);
    r_.out_data = fout_.data();
    r_.process();
    if (r_.inp_count != 0) {
      return -1;
    }
    // out_count now holds the unused room: with room 100 and 4 left, 96 frames were written.
    const int32_t n = room - static_cast<int32_t>(r_.out_count);
    to_int16(fout_.data(), out, n * ch);
    return n;
  }

 private:
  unsigned hlen_;
  Resampler r_;
  std::vector<float> fin_;
  std::vector<float> fout_;
};

Factory zita_factory(unsigned hlen) {
  return [hlen](const Case& c, std::string& why) -> std::unique_ptr<Converter> {
    auto z = std::make_unique<Zita>(c, hlen);
    if (z->setup() != 0) {
      why = "Resampler::setup refused the ratio";
      return nullptr;
    }
    return z;
  };
}

}  // namespace

void add_zita(std::vector<Impl>& impls) {
  impls.push_back({"zita_h16", zita_factory(16)});
  // The HIGH-class setting.
  impls.push_back({"zita_h32", zita_factory(32), true});
}

}  // namespace bench
