// SPDX-License-Identifier: MIT
// mulo_res_drift_count: the long-run count of adjusted converters. Feeds
// N input frames (default 10^8) at a fixed adjustment through the public
// calls and compares the output count with N (out / in) (1 + ppb 10^-9);
// every case must come within one frame. Cases run in parallel.
//
//   mulo_res_drift_count [frames]
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "mulo_res.h"

namespace {

struct Case {
  int32_t in, out, ppb;
  int64_t produced = 0;
  double want = 0;
  bool ok = false;
};

void run(Case* c, int64_t frames) {
  int32_t err = 0;
  ResamplerHandle h = ZIR_Resampler_CreateEx(c->in, c->out, 1, ZIR_QUALITY_MEDIUM, &err);
  if (h == nullptr || ZIR_Resampler_SetRatioAdjust(h, c->ppb) != 0) {
    ZIR_Resampler_Destroy(h);
    return;
  }
  std::vector<int16_t> in(2048, 0), out(2048 * 25);
  for (int64_t pos = 0; pos < frames; pos += 2048) {
    const uint32_t n = static_cast<uint32_t>(frames - pos < 2048 ? frames - pos : 2048);
    const int32_t got = ZIR_Resampler_Process(h, in.data(), n, out.data());
    if (got < 0) {
      ZIR_Resampler_Destroy(h);
      return;
    }
    c->produced += got;
  }
  ZIR_Resampler_Destroy(h);
  // Exact to far below one frame in long double on x86-64.
  c->want = static_cast<double>(static_cast<long double>(frames) * c->out / c->in *
                                (1.0L + static_cast<long double>(c->ppb) * 1e-9L));
  c->ok = std::fabs(static_cast<double>(c->produced) - c->want) <= 1.0 + 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t frames = argc > 1 ? std::atoll(argv[1]) : 100000000;
  std::vector<Case> cases = {
      {8000, 192000, 10000000},  {8000, 192000, -10000000}, {44100, 48000, 10000000},
      {44100, 48000, -10000000}, {48000, 44100, 1000000},   {48000, 44100, -1000000},
      {48000, 48000, 250000},    {48000, 48000, -9999999},  {16000, 48000, 123457},
      {48000, 16000, -7},        {192000, 8000, 10000000},  {11025, 192000, -3333333},
  };
  std::vector<std::thread> pool;
  for (Case& c : cases) {
    pool.emplace_back(run, &c, frames);
  }
  for (std::thread& t : pool) {
    t.join();
  }
  bool all = true;
  std::printf("%" PRId64 " input frames, MEDIUM mono\n", frames);
  std::printf("in_rate,out_rate,ppb,produced,expected,difference\n");
  for (const Case& c : cases) {
    std::printf("%d,%d,%d,%" PRId64 ",%.3f,%+.3f%s\n", c.in, c.out, c.ppb, c.produced, c.want,
                static_cast<double>(c.produced) - c.want, c.ok ? "" : " FAILED");
    all = all && c.ok;
  }
  return all ? 0 : 1;
}
