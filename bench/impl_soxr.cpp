// SPDX-License-Identifier: MIT
// soxr, int16 interleaved in and out, one thread.
#include <soxr.h>

#include "bench_common.h"

namespace bench {
namespace {

// Adapts soxr to the benchmark's Converter interface. add_soxr registers one factory per recipe;
// running a factory opens a soxr stream for the case, or gives a reason and returns null. Soxr
// then owns the stream until its destructor, and the stream carries filter state from block to
// block.
class Soxr final : public Converter {
 public:
  Soxr(const Case& c, soxr_t s) : Converter(c), s_(s) {}
  ~Soxr() override { soxr_delete(s_); }
  int32_t process(const int16_t* in, int32_t frames, int16_t* out) override {
    size_t idone = 0;
    size_t odone = 0;
    // Lengths count frames, not int16 values: 480 stereo frames pass 480, not 960. No input is
    // kept here, so a block soxr takes only in part counts as a failure.
    if (soxr_process(s_, in, static_cast<size_t>(frames), &idone, out,
                     static_cast<size_t>(max_out(frames)), &odone) != nullptr ||
        idone != static_cast<size_t>(frames)) {
      return -1;
    }
    return static_cast<int32_t>(odone);
  }

 private:
  soxr_t s_;
};

Factory soxr_factory(unsigned long recipe) {
  return [recipe](const Case& c, std::string& why) -> std::unique_ptr<Converter> {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
    const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    soxr_error_t err = nullptr;
    soxr_t s =
        soxr_create(c.in_rate, c.out_rate, static_cast<unsigned>(c.channels), &err, &io, &q, &rt);
    if (s == nullptr || err != nullptr) {
      // err can be null here, and a std::string must not be assigned a null pointer, hence the
      // fallback text.
      why = err != nullptr ? err : "soxr_create failed";
      soxr_delete(s);
      return nullptr;
    }
    return std::make_unique<Soxr>(c, s);
  };
}

}  // namespace

void add_soxr(std::vector<Impl>& impls) {
  impls.push_back({"soxr_qq", soxr_factory(SOXR_QQ)});
  impls.push_back({"soxr_hq", soxr_factory(SOXR_HQ)});
  // Settings of the quality classes: 16-bit precision (HIGH), low (MEDIUM).
  impls.push_back({"soxr_16bit", soxr_factory(SOXR_16_BITQ), true});
  impls.push_back({"soxr_lq", soxr_factory(SOXR_LQ), true});
}

}  // namespace bench
