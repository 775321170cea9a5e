// SPDX-License-Identifier: MIT
// Allocation failures in the ALSA module's open and init: every allocation
// fails once (the module's record, the library's converter, the queue), and
// each must give -ENOMEM with nothing left behind, or a converter that gives
// the stream of one made with memory to spare. The module is loaded as
// alsa-lib loads it; the executable's allocator is support/failing_alloc.cpp.
#include <alsa/asoundlib.h>
#include <alsa/pcm_rate.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/alloc_sweep.h"

namespace {

using OpenFn = int (*)(unsigned int version, void** objp, snd_pcm_rate_ops_t* ops);

struct Stream {
  const char* converter;
  unsigned int in_rate, out_rate, channels;
  snd_pcm_uframes_t in_period, out_period;
};

constexpr int kPeriods = 3;

// The module's refusals go to alsa-lib's error path; counted, not printed.
int g_error_lines = 0;
void count_error(const char*, int, const char*, int, const char*, ...) { ++g_error_lines; }

void* g_module = nullptr;

// Loads the module, and keeps the library's external coefficient library
// loaded through a converter of one of its pairs, so that the sweeps measure
// the module's and the library's allocations and not the loader's.
class Module : public ::testing::Environment {
 public:
  using CreateFn = void* (*)(int32_t, int32_t, int32_t);
  using DestroyFn = void (*)(void*);

  void SetUp() override {
    g_module = dlopen(MULO_ALSA_MODULE_PATH, RTLD_NOW);
    ASSERT_NE(g_module, nullptr) << dlerror();
    snd_lib_error_set_handler(count_error);
    const auto create = reinterpret_cast<CreateFn>(dlsym(g_module, "ZIR_Resampler_Create"));
    destroy_ = reinterpret_cast<DestroyFn>(dlsym(g_module, "ZIR_Resampler_Destroy"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy_, nullptr);
    keeper_ = create(8000, 22050, 1);
    ASSERT_NE(keeper_, nullptr);
  }
  void TearDown() override {
    destroy_(keeper_);
    snd_lib_error_set_handler(nullptr);
  }

 private:
  void* keeper_ = nullptr;
  DestroyFn destroy_ = nullptr;
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Module);

// One open converter; the make returns its slot (a fixed one, so that the
// test itself allocates nothing while the module's allocations are counted).
struct Opened {
  void* obj = nullptr;
  snd_pcm_rate_ops_t ops{};
};
Opened g_slots[2];

alloc_sweep::Subject subject(const Stream& s) {
  auto x = std::make_shared<std::vector<int16_t>>(s.in_period * s.channels * kPeriods);
  uint32_t v = 777u;
  for (int16_t& e : *x) {
    v = v * 1664525u + 1013904223u;
    e = static_cast<int16_t>(v >> 17);
  }
  alloc_sweep::Subject t;
  t.what = std::string(s.converter) + " " + std::to_string(s.in_rate) + " -> " +
           std::to_string(s.out_rate) + ", " + std::to_string(s.channels) + " ch, periods " +
           std::to_string(s.in_period) + " -> " + std::to_string(s.out_period);
  const std::string symbol = std::string("_snd_pcm_rate_") + s.converter + "_open";
  t.make = [s, symbol](int32_t* code) -> void* {
    OpenFn open = reinterpret_cast<OpenFn>(dlsym(g_module, symbol.c_str()));
    if (open == nullptr) {
      ADD_FAILURE() << symbol << " missing";
      return nullptr;
    }
    Opened* slot = g_slots[0].obj == nullptr ? &g_slots[0] : &g_slots[1];
    *slot = Opened{};
    int rc = open(SND_PCM_RATE_PLUGIN_VERSION, &slot->obj, &slot->ops);
    if (rc == 0) {
      snd_pcm_rate_info_t info{};
      info.in = {SND_PCM_FORMAT_S16, s.in_rate, 4 * s.in_period, s.in_period};
      info.out = {SND_PCM_FORMAT_S16, s.out_rate, 4 * s.out_period, s.out_period};
      info.channels = s.channels;
      rc = slot->ops.init(slot->obj, &info);
      if (rc != 0) {
        slot->ops.close(slot->obj);
      }
    }
    *code = rc;
    if (rc != 0) {
      *slot = Opened{};
      return nullptr;
    }
    return slot;
  };
  t.run = [s, x](void* p, std::vector<int16_t>* out) {
    Opened* slot = static_cast<Opened*>(p);
    const std::size_t in_values = s.in_period * s.channels;
    const std::size_t out_values = s.out_period * s.channels;
    for (int k = 0; k < kPeriods; ++k) {
      slot->ops.convert_s16(slot->obj, out->data() + k * out_values,
                            static_cast<unsigned int>(s.out_period), x->data() + k * in_values,
                            static_cast<unsigned int>(s.in_period));
    }
    return kPeriods * out_values;
  };
  t.destroy = [](void* p) {
    Opened* slot = static_cast<Opened*>(p);
    slot->ops.close(slot->obj);
    *slot = Opened{};
  };
  t.no_memory_code = -ENOMEM;
  t.ok_code = 0;
  t.room = s.out_period * s.channels * kPeriods;
  return t;
}

TEST(AlsaAllocationFailure, OpenAndInitOfEveryConverter) {
  const Stream streams[] = {
      {"mulo_default", 44100, 48000, 2, 441, 480}, {"mulo_default", 48000, 8000, 1, 480, 80},
      {"mulo_default", 8000, 12000, 2, 320, 480},  {"mulo", 44100, 48000, 2, 441, 480},
      {"mulo_medium", 16000, 48000, 6, 160, 480},  {"mulo", 48000, 16000, 1, 480, 160},
      {"mulo", 44100, 48000, 2, 1024, 1115},  // periods off the rate ratio
  };
  for (const Stream& s : streams) {
    alloc_sweep::sweep(subject(s), false);
    alloc_sweep::run_without_memory(subject(s));
  }
}

}  // namespace
