// SPDX-License-Identifier: MIT
// Public resampler interface: argument checks, the route to an engine, the
// calls through each converter's operations table, and the process-wide mutex
// held around every engine call of an engine whose table asks for it.
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "api/res_api_internal.h"
#include "api/res_routes.h"
#include "core/res_diag.h"
#include "core/res_engine.h"
#include "core/res_rational.h"
#include "mulo_res.h"
#include "mulo_res_ratio.h"

namespace res {

namespace {

// Statically initialised, default attributes (not recursive), never destroyed.
pthread_mutex_t g_res_mutex = PTHREAD_MUTEX_INITIALIZER;

std::atomic<testing::EngineProbe> g_probe{nullptr};

// Holds g_res_mutex for the duration of one engine call; with take false
// (an engine whose table says it needs no process-wide mutex) it holds
// nothing: that engine guards its own converters.
class EngineLock {
 public:
  explicit EngineLock(bool take = true) : held_(take) {
    if (!held_) {
      return;
    }
    pthread_mutex_lock(&g_res_mutex);
    if (auto probe = g_probe.load(std::memory_order_acquire)) {
      probe(true);
    }
  }
  ~EngineLock() {
    if (!held_) {
      return;
    }
    if (auto probe = g_probe.load(std::memory_order_acquire)) {
      probe(false);
    }
    pthread_mutex_unlock(&g_res_mutex);
  }
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;

 private:
  bool held_;
};

// The operations table of a converter: every engine's create sets it.
const ResEngineOps& ops_of(ResamplerHandle handle) { return *record_ops(handle); }

}  // namespace

ResamplerHandle create_converter(int32_t in_rate, int32_t out_rate, int32_t channels,
                                 int32_t quality) {
  ResRoute route;
  // The defined routes (quality 0) make default converters, whose routing
  // reads the external library's state, under the process-wide mutex; the
  // engine of the other levels keeps its shared tables under its own lock.
  EngineLock lock(quality == ZIR_QUALITY_DEFAULT);
  const ResRouteRow* row = find_route(in_rate, out_rate, channels, quality, &route);
  return row != nullptr ? row->create(in_rate, out_rate, channels, route) : nullptr;
}

namespace testing {
void set_engine_probe(EngineProbe probe) { g_probe.store(probe, std::memory_order_release); }
}  // namespace testing

}  // namespace res

extern "C" {

ResamplerHandle zir_resample_create(int32_t in_rate, int32_t out_rate, int32_t channels) {
  return res::create_converter(in_rate, out_rate, channels, 0);
}

int32_t zir_resample_process(ResamplerHandle handle, const int16_t* in, uint32_t in_samps,
                             int16_t* out) {
  if (handle == nullptr || in == nullptr || out == nullptr) {
    return RES_ERR_NULL_POINTER;
  }
  if (in_samps > RES_MAX_BLOCK_FRAMES) {
    return RES_ERR_INVALID_SAMPLES;
  }
  const res::ResEngineOps& ops = res::ops_of(handle);
  res::EngineLock lock(ops.process_wide_lock);
  return ops.process(handle, in, static_cast<int32_t>(in_samps), out);
}

int32_t zir_resample_get_max_output_num(ResamplerHandle handle, uint32_t in_samps) {
  if (in_samps > RES_MAX_BLOCK_FRAMES) {
    return RES_ERR_INVALID_SAMPLES;
  }
  if (handle == nullptr) {
    return RES_ERR_NULL_HANDLE;
  }
  const res::ResEngineOps& ops = res::ops_of(handle);
  res::EngineLock lock(ops.process_wide_lock);
  return ops.max_output(handle, static_cast<int32_t>(in_samps));
}

void zir_resample_destroy(ResamplerHandle handle) {
  if (handle == nullptr) {
    return;
  }
  const res::ResEngineOps& ops = res::ops_of(handle);
  res::EngineLock lock(ops.process_wide_lock);
  ops.free(handle);
}

void zir_resampler_free(ResamplerHandle handle) {
  if (handle == nullptr) {
    return;
  }
  res::ops_of(handle).free(handle);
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

// The record has one layout on every target: no padding before its 64-bit
// field, which 32-bit ARM and x86 would place differently.
static_assert(offsetof(ZirResamplerInfo, allocated_bytes) % 8 == 0, "ZirResamplerInfo padded");
static_assert(offsetof(ZirResamplerInfo, process_block_multiple) ==
                      offsetof(ZirResamplerInfo, adj_delay_den) + sizeof(int64_t) &&
                  sizeof(ZirResamplerInfo) % 8 == 0,
              "ZirResamplerInfo padded");

int32_t ZIR_Resampler_GetInfo(ResamplerHandle handle, ZirResamplerInfo* info) {
  if (handle == nullptr) {
    return RES_ERR_NULL_HANDLE;
  }
  if (info == nullptr) {
    return RES_ERR_NULL_POINTER;
  }
  if (info->struct_size < sizeof(uint32_t)) {
    return RES_ERR_INVALID_ARG;
  }
  ZirResamplerInfo full{};
  const res::ResEngineOps& ops = res::ops_of(handle);
  res::EngineLock lock(ops.process_wide_lock);
  const int32_t rc = ops.describe(handle, &full);
  if (rc != 0) {
    return rc;
  }
  // The delay in lowest terms.
  const int32_t a =
      res::common_divisor(full.delay_num < 0 ? -full.delay_num : full.delay_num, full.delay_den);
  if (a > 1) {
    full.delay_num /= a;
    full.delay_den /= a;
  }
  if (full.ratio_den == 0) {
    // An engine without an adjustable ratio: its nominal ratio and delay.
    const int64_t g = res::common_divisor<int64_t>(full.out_rate, full.in_rate);
    full.ratio_num = g != 0 ? full.out_rate / g : 0;
    full.ratio_den = g != 0 ? full.in_rate / g : 1;
    full.position_den = 1;
    full.adj_delay_num = full.delay_num;
    full.adj_delay_den = full.delay_den;
  }
  // The route that made it, unless the engine named its own (the engines of
  // the other levels do).
  res::ResRoute route;
  if (full.route[0] == '\0' &&
      res::find_route_of_engine(full.in_rate, full.out_rate, full.channels, ZIR_QUALITY_DEFAULT,
                                full.engine_id, &route) != nullptr) {
    std::memcpy(full.route, route.text, sizeof full.route);
  }
  // Only what fits the caller's record; its own struct_size stays.
  const std::size_t size = info->struct_size < sizeof full ? info->struct_size : sizeof full;
  full.struct_size = info->struct_size;
  std::memcpy(info, &full, size);
  return 0;
}

void ZIR_Resampler_SetLogHandler(void (*fn)(void* user, const char* line), void* user) {
  res::set_log_handler(fn, user);
}

void ZIR_Resampler_GetLogHandler(void (**fn)(void* user, const char* line), void** user) {
  res::LogHandler f = nullptr;
  void* u = nullptr;
  res::get_log_handler(&f, &u);
  if (fn != nullptr) {
    *fn = f;
  }
  if (user != nullptr) {
    *user = u;
  }
}

int32_t ZIR_Resampler_Reset(ResamplerHandle handle) {
  if (handle == nullptr) {
    return RES_ERR_NULL_HANDLE;
  }
  const res::ResEngineOps& ops = res::ops_of(handle);
  res::EngineLock lock(ops.process_wide_lock);
  return ops.reset(handle);
}

int32_t ZIR_Resampler_GetMinInputNum(ResamplerHandle handle, uint32_t out_frames) {
  if (handle == nullptr) {
    return RES_ERR_NULL_HANDLE;
  }
  const res::ResEngineOps& ops = res::ops_of(handle);
  res::EngineLock lock(ops.process_wide_lock);
  return ops.min_input(handle, out_frames);
}

int32_t ZIR_Resampler_SetRatioAdjust(ResamplerHandle handle, int32_t ppb) {
  if (handle == nullptr) {
    return RES_ERR_NULL_HANDLE;
  }
  const res::ResEngineOps& ops = res::ops_of(handle);
  res::EngineLock lock(ops.process_wide_lock);
  if (ops.set_ratio_adjust == nullptr) {
    return RES_ERR_NOT_ADJUSTABLE;
  }
  if (ppb < -ZIR_RATIO_ADJUST_MAX_PPB || ppb > ZIR_RATIO_ADJUST_MAX_PPB) {
    return RES_ERR_INVALID_ARG;
  }
  return ops.set_ratio_adjust(handle, ppb);
}

}  // extern "C"
