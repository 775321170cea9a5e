// SPDX-License-Identifier: MIT
// This library, through its public interface only.
#include <dlfcn.h>

#include "bench_common.h"
#include "mulo_res.h"

namespace bench {
namespace {

// Pairs whose only table rows come from the external coefficient library: the
// polyphase engine serves them only when that library can be loaded (without
// it the pair would quietly run on another engine, which is not what the row
// of the report means).
bool needs_ext_library(const Case& c) { return c.in_rate == 11025 && c.out_rate == 16000; }

bool ext_library_loadable() {
  void* h = dlopen("libmulo_RES_ext.so", RTLD_LAZY | RTLD_LOCAL);
  if (h == nullptr) {
    return false;
  }
  dlclose(h);
  return true;
}

class Ours final : public Converter {
 public:
  Ours(const Case& c, ResamplerHandle h) : Converter(c), h_(h) {}
  ~Ours() override { ZIR_Resampler_Destroy(h_); }
  int32_t process(const int16_t* in, int32_t frames, int16_t* out) override {
    return ZIR_Resampler_Process(h_, in, static_cast<uint32_t>(frames), out);
  }
  int32_t max_out(int32_t frames) const override {
    return ZIR_Resampler_GetMaxOutputNum(h_, static_cast<uint32_t>(frames));
  }

 private:
  ResamplerHandle h_;
};

std::unique_ptr<Converter> make_ours(const Case& c, std::string& why) {
  if (needs_ext_library(c) && !ext_library_loadable()) {
    why = "libmulo_RES_ext.so cannot be loaded (put it on LD_LIBRARY_PATH)";
    return nullptr;
  }
  ResamplerHandle h = ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels);
  if (h == nullptr) {
    why = "ZIR_Resampler_Create returned NULL: this build cannot make the converter";
    return nullptr;
  }
  auto conv = std::make_unique<Ours>(c, h);
  if (conv->max_out(c.block) < 0) {
    why = "ZIR_Resampler_GetMaxOutputNum refused the block";
    return nullptr;
  }
  return conv;
}

// The high-quality engine at one level, through ZIR_Resampler_CreateEx.
Factory make_ours_at(int32_t quality) {
  return [quality](const Case& c, std::string& why) -> std::unique_ptr<Converter> {
    int32_t err = 0;
    ResamplerHandle h = ZIR_Resampler_CreateEx(c.in_rate, c.out_rate, c.channels, quality, &err);
    if (h == nullptr) {
      why = std::string("ZIR_Resampler_CreateEx refused: ") + ZIR_Resampler_StrError(err);
      return nullptr;
    }
    return std::make_unique<Ours>(c, h);
  };
}

// The same converter with its ratio moved by ppb (clock-drift compensation);
// a block may then write one frame more than the first block's bound.
class OursAdjusted final : public Converter {
 public:
  OursAdjusted(const Case& c, ResamplerHandle h) : Converter(c), h_(h) {}
  ~OursAdjusted() override { ZIR_Resampler_Destroy(h_); }
  int32_t process(const int16_t* in, int32_t frames, int16_t* out) override {
    return ZIR_Resampler_Process(h_, in, static_cast<uint32_t>(frames), out);
  }
  int32_t max_out(int32_t frames) const override {
    return ZIR_Resampler_GetMaxOutputNum(h_, static_cast<uint32_t>(frames)) + 2;
  }

 private:
  ResamplerHandle h_;
};

Factory make_ours_adjusted(int32_t quality, int32_t ppb) {
  return [quality, ppb](const Case& c, std::string& why) -> std::unique_ptr<Converter> {
    int32_t err = 0;
    ResamplerHandle h = ZIR_Resampler_CreateEx(c.in_rate, c.out_rate, c.channels, quality, &err);
    if (h == nullptr || (err = ZIR_Resampler_SetRatioAdjust(h, ppb)) != 0) {
      ZIR_Resampler_Destroy(h);
      why = std::string("adjusted converter refused: ") + ZIR_Resampler_StrError(err);
      return nullptr;
    }
    return std::make_unique<OursAdjusted>(c, h);
  };
}

}  // namespace

void add_ours(std::vector<Impl>& impls) {
  impls.push_back({"ours", make_ours});
  // The opt-in converters are compared at the largest block only.
  impls.push_back({"ours_medium", make_ours_at(ZIR_QUALITY_MEDIUM), true});
  impls.push_back({"ours_high", make_ours_at(ZIR_QUALITY_HIGH), true});
  // At +1000 ppm, beside the nominal rows above.
  impls.push_back({"ours_medium_adj", make_ours_adjusted(ZIR_QUALITY_MEDIUM, 1000000), true});
  impls.push_back({"ours_high_adj", make_ours_adjusted(ZIR_QUALITY_HIGH, 1000000), true});
}

}  // namespace bench
