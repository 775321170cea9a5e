// Public resampler interface: argument checks, engine choice, and the
// process-wide mutex held around every engine call.
#include <pthread.h>

#include <atomic>

#include "api/res_api_internal.h"
#include "api/res_hq_record.h"
#include "core/res_states.h"
#include "mulo_res.h"
#include "mulo_res_polyphase.h"
#include "mulo_res_ratio.h"

namespace res {

const RatioRule g_res_ratio_rules[kRatioRuleCount] = {
    {8000, 16000, RES_RATIO_1X2},  {8000, 32000, RES_RATIO_1X4},  {8000, 48000, RES_RATIO_1X6},
    {11025, 22050, RES_RATIO_1X2}, {11025, 44100, RES_RATIO_1X4}, {12000, 24000, RES_RATIO_1X2},
    {12000, 48000, RES_RATIO_1X4}, {16000, 32000, RES_RATIO_1X2}, {22050, 44100, RES_RATIO_1X2},
    {24000, 48000, RES_RATIO_1X2}, {16000, 8000, RES_RATIO_2X1},  {22050, 11025, RES_RATIO_2X1},
    {24000, 12000, RES_RATIO_2X1}, {32000, 8000, RES_RATIO_4X1},  {32000, 16000, RES_RATIO_2X1},
    {44100, 11025, RES_RATIO_4X1}, {44100, 22050, RES_RATIO_2X1}, {48000, 8000, RES_RATIO_6X1},
    {48000, 12000, RES_RATIO_4X1}, {48000, 24000, RES_RATIO_2X1},
};

namespace {

constexpr int32_t kOutRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr int32_t kExtraInRate = 64000;

// Statically initialised, default attributes (not recursive), never destroyed.
pthread_mutex_t g_res_mutex = PTHREAD_MUTEX_INITIALIZER;

std::atomic<testing::EngineProbe> g_probe{nullptr};

}  // namespace

EngineLock::EngineLock() {
  pthread_mutex_lock(&g_res_mutex);
  if (auto probe = g_probe.load(std::memory_order_acquire)) {
    probe(true);
  }
}

EngineLock::~EngineLock() {
  if (auto probe = g_probe.load(std::memory_order_acquire)) {
    probe(false);
  }
  pthread_mutex_unlock(&g_res_mutex);
}

namespace {

int32_t engine_kind(ResamplerHandle handle) { return read_header(handle).engine_kind; }

void free_engine_state(ResamplerHandle handle) {
  if (engine_kind(handle) == kEngineRatio) {
    RES_resampler2x_free(static_cast<Resampler2xState*>(handle));
  } else if (engine_kind(handle) == kEngineHq) {
    hq_record_free(handle);
  } else {
    RES_new_resampler_free(static_cast<NewResamplerState*>(handle));
  }
}

}  // namespace

bool is_accepted_out_rate(int32_t rate) {
  for (int32_t r : kOutRates) {
    if (r == rate) {
      return true;
    }
  }
  return false;
}

bool is_accepted_in_rate(int32_t rate) { return rate == kExtraInRate || is_accepted_out_rate(rate); }

namespace testing {
void set_engine_probe(EngineProbe probe) { g_probe.store(probe, std::memory_order_release); }
}  // namespace testing

}  // namespace res

extern "C" {

ResamplerHandle zir_resample_create(int32_t in_rate, int32_t out_rate, int32_t channels) {
  if (!res::is_accepted_in_rate(in_rate) || !res::is_accepted_out_rate(out_rate) ||
      (channels != 1 && channels != 2)) {
    return nullptr;
  }
  res::EngineLock lock;
  if (in_rate == out_rate) {
    return RES_resampler2x_create(in_rate, in_rate, RES_RATIO_1X1, channels);
  }
  for (const res::RatioRule& rule : res::g_res_ratio_rules) {
    if (rule.in_rate == in_rate && rule.out_rate == out_rate) {
      return RES_resampler2x_create(in_rate, out_rate, rule.mode, channels);
    }
  }
  // Every other pair: 16-bit samples on the polyphase engine's 16-bit path.
  return RES_new_resampler_create(in_rate, out_rate, channels, 16, 0);
}

int32_t zir_resample_process(ResamplerHandle handle, const int16_t* in, uint32_t in_samps,
                             int16_t* out) {
  if (handle == nullptr || in == nullptr || out == nullptr) {
    return RES_ERR_NULL_POINTER;
  }
  if (in_samps > RES_MAX_BLOCK_FRAMES) {
    return RES_ERR_INVALID_SAMPLES;
  }
  res::EngineLock lock;
  if (res::engine_kind(handle) == res::kEngineHq) {
    return res::hq_process(res::hq_conv(handle), in, static_cast<int32_t>(in_samps), out);
  }
  if (res::engine_kind(handle) == res::kEngineRatio) {
    return RES_resampler2x_process(static_cast<Resampler2xState*>(handle), in,
                                   static_cast<int32_t>(in_samps), out);
  }
  const res::SharedHeader h = res::read_header(handle);
  const FrameParams params{static_cast<int32_t>(in_samps), h.in_rate, h.out_rate, 1};
  return RES_new_resampler_process_frame(static_cast<NewResamplerState*>(handle), in, out, &params);
}

int32_t zir_resample_get_max_output_num(ResamplerHandle handle, uint32_t in_samps) {
  if (in_samps > RES_MAX_BLOCK_FRAMES) {
    return RES_ERR_INVALID_SAMPLES;
  }
  res::EngineLock lock;
  if (handle != nullptr && res::engine_kind(handle) == res::kEngineHq) {
    return res::hq_output_count(res::hq_conv(handle), static_cast<int32_t>(in_samps));
  }
  return RES_new_resampler_get_max_output_num(handle, static_cast<int32_t>(in_samps));
}

void zir_resample_destroy(ResamplerHandle handle) {
  if (handle == nullptr) {
    return;
  }
  res::EngineLock lock;
  res::free_engine_state(handle);
}

void zir_resampler_free(ResamplerHandle handle) {
  if (handle == nullptr) {
    return;
  }
  res::free_engine_state(handle);
}

ResamplerHandle ZIR_Resampler_Create(int32_t in_rate, int32_t out_rate, int32_t channels) {
  return zir_resample_create(in_rate, out_rate, channels);
}

int32_t ZIR_Resampler_Process(ResamplerHandle handle, const int16_t* in, uint32_t in_samps,
                              int16_t* out) {
  return zir_resample_process(handle, in, in_samps, out);
}

int32_t ZIR_Resampler_GetMaxOutputNum(ResamplerHandle handle, uint32_t in_samps) {
  return zir_resample_get_max_output_num(handle, in_samps);
}

void ZIR_Resampler_Destroy(ResamplerHandle handle) { zir_resample_destroy(handle); }

}  // extern "C"
