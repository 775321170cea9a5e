// SPDX-License-Identifier: MIT
#include "hq/hq_ops.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <thread>

#include "api/res_routes.h"
#include "hq/hq_drift.h"
#include "hq/hq_engine.h"

namespace res {
namespace {

// Adapts the high-quality engine to an operations table that works on untyped pointers.
// hq_route_match tests a request, hq_route_create makes the converter, and hq_create puts the
// table in its head, through which later calls reach the ops here. The casts check nothing, so
// each pointer must come from hq_create and not yet be freed.
HqConverter* conv(void* s) { return static_cast<HqConverter*>(s); }
const HqConverter* conv(const void* s) { return static_cast<const HqConverter*>(s); }

// Held for one public call on a converter. These converters run without the
// library's mutex, so a caller that uses one converter from two threads at
// once (a caller's error) would otherwise have them write the same history:
// the second call waits for the first instead. Uncontended it is one atomic
// exchange and one store; contended it yields, since only a misuse gets there.
class CallGuard {
 public:
  explicit CallGuard(const void* s) : busy_(&const_cast<HqConverter*>(conv(s))->busy) {
    while (__atomic_exchange_n(busy_, 1, __ATOMIC_ACQUIRE) != 0) {
      while (__atomic_load_n(busy_, __ATOMIC_RELAXED) != 0) {
        std::this_thread::yield();
      }
    }
  }
  ~CallGuard() { __atomic_store_n(busy_, 0, __ATOMIC_RELEASE); }
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

 private:
  int32_t* busy_;
};

int32_t op_process(void* s, const int16_t* in, int32_t in_frames, int16_t* out) {
  CallGuard guard(s);
  return hq_process(conv(s), in, in_frames, out);
}

int32_t op_max_output(const void* s, int32_t in_frames) {
  CallGuard guard(s);
  return hq_output_count(conv(s), in_frames);
}

int32_t op_min_input(const void* s, uint32_t out_frames) {
  CallGuard guard(s);
  const int64_t n = hq_min_input(conv(s), out_frames);
  return n > INT32_MAX ? RES_ERR_INVALID_SAMPLES : static_cast<int32_t>(n);
}

int32_t op_reset(void* s) {
  CallGuard guard(s);
  hq_reset(conv(s));
  return 0;
}

// The ratio in force, the next output's position and the delay at that ratio.
void describe_adjust(const HqConverter* c, const HqFacts& f, ZirResamplerInfo* info) {
  info->adjust_ppb = c->adjust_ppb;
  info->reserved2 = 0;
  hq_ratio_in_force(c, &info->ratio_num, &info->ratio_den);
  int64_t num = 0, den = 1;
  if (c->copying == 0) {
    // Leaves out the pos_rem / step_den part, which is less than one unit.
    num = c->pos_int * static_cast<int64_t>(c->unit) + static_cast<int64_t>(c->pos_frac);
    den = static_cast<int64_t>(c->unit);
  }
  // A zero position gives g = den, hence 0 / 1.
  int64_t g = std::gcd(num, den);
  info->position_num = num / g;
  info->position_den = den / g;
  // delay_num / delay_den output frames at L / M, times (1 + ppb 10^-9).
  num = f.delay_num * (kHqPpbDen + c->adjust_ppb);
  // With delay 12 / 1 and 1000000 ppb this reduces to 3003 / 250.
  den = f.delay_den * kHqPpbDen;
  g = std::gcd(num, den);
  info->adj_delay_num = num / g;
  info->adj_delay_den = den / g;
}

int32_t op_describe(const void* s, ZirResamplerInfo* info) {
  CallGuard guard(s);
  const HqConverter* c = conv(s);
  HqFacts f;
  hq_describe(c, &f);
  info->in_rate = c->head.in_rate;
  info->out_rate = c->head.out_rate;
  info->channels = c->head.channels;
  info->engine_id = ZIR_ENGINE_HQ;
  std::snprintf(info->engine, sizeof info->engine, "%s", f.engine);
  static_assert(sizeof info->filter == sizeof f.filter, "one line of the same size");
  std::memcpy(info->filter, f.filter, sizeof f.filter);
  info->taps = f.taps;
  info->up = f.up;
  info->down = f.down;
  info->delay_num = static_cast<int32_t>(f.delay_num);
  info->delay_den = static_cast<int32_t>(f.delay_den);
  info->block_multiple = f.block_multiple;
  info->process_block_multiple = f.block_multiple;
  info->max_block = f.max_block;
  info->allocated_bytes = f.bytes;
  describe_adjust(c, f, info);
  // The route of its own level.
  ResRoute route;
  if (hq_route_match(c->head.in_rate, c->head.out_rate, c->head.channels, c->quality, &route)) {
    std::memcpy(info->route, route.text, sizeof info->route);
  }
  return 0;
}

int32_t op_set_ratio_adjust(void* s, int32_t ppb) {
  CallGuard guard(s);
  return hq_set_adjust(conv(s), ppb);
}

void op_free(void* s) { hq_free(conv(s)); }

}  // namespace

// No process-wide mutex: the tables have their own lock (held at create and
// free only) and every other call guards its own converter.
const ResEngineOps g_res_hq_ops = {op_process,  op_max_output, op_min_input,        op_reset,
                                   op_describe, op_free,       op_set_ratio_adjust, false};

bool hq_route_match(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality,
                    ResRoute* route) {
  if (hq_check(in_rate, out_rate, channels, quality) != HqStatus::kOk) {
    return false;
  }
  // One line for both levels: the converter's filter line names its level.
  std::snprintf(route->text, sizeof route->text, "high-quality engine, rows computed at create");
  return true;
}

// The null status drops the reason: every failure returns nullptr. The caller holds the library's
// mutex, since the shared table list is changed.
void* hq_route_create(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality) {
  return hq_create(in_rate, out_rate, channels, quality, nullptr);
}

}  // namespace res
