// SPDX-License-Identifier: MIT
// The door for a new engine: a record that starts with res::ResRecordHead and
// carries its own operations table is driven by every public function and by
// the host module through that table alone, with the arguments the caller
// gave and the results the engine returned.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/res_engine.h"
#include "mulo_res.h"
#include "mulo_res_vqe.h"
#include "support/test_support.h"

namespace {

// A toy engine: copies every second frame (a 2:1 fall without a filter).
struct ToyState {
  res::ResRecordHead head;
  int32_t process_calls;
  int32_t reset_calls;
  int32_t last_in_frames;
  uint32_t last_min_ask;
  bool* freed;
};

ToyState* toy(void* s) { return static_cast<ToyState*>(s); }
const ToyState* toy(const void* s) { return static_cast<const ToyState*>(s); }

int32_t toy_process(void* s, const int16_t* in, int32_t n, int16_t* out) {
  ++toy(s)->process_calls;
  toy(s)->last_in_frames = n;
  for (int32_t i = 0; i < n / 2; ++i) {
    out[i] = in[2 * i];
  }
  return n / 2;
}
int32_t toy_max_output(const void*, int32_t n) {
  return n > 2048 ? RES_ERR_INVALID_SAMPLES : n / 2;
}
int32_t toy_min_input(const void* s, uint32_t k) {
  const_cast<ToyState*>(toy(s))->last_min_ask = k;
  return static_cast<int32_t>(2 * k);
}
int32_t toy_reset(void* s) {
  ++toy(s)->reset_calls;
  return 0;
}
int32_t toy_describe(const void* s, ZirResamplerInfo* info) {
  info->in_rate = toy(s)->head.in_rate;
  info->out_rate = toy(s)->head.out_rate;
  info->channels = toy(s)->head.channels;
  info->engine_id = 99;  // no route row names it
  std::strcpy(info->engine, "toy");
  info->up = 1;
  info->down = 2;
  info->delay_num = 0;
  info->delay_den = 1;
  info->block_multiple = 2;
  info->max_block = RES_MAX_BLOCK_FRAMES;
  return 0;
}
void toy_free(void* s) {
  *toy(s)->freed = true;
  std::free(s);
}

const res::ResEngineOps kToyOps = {toy_process,  toy_max_output, toy_min_input, toy_reset,
                                   toy_describe, toy_free,       nullptr,       true};

ToyState* make_toy(bool* freed) {
  auto* s = static_cast<ToyState*>(res_test::zeroed_record(sizeof(ToyState), &kToyOps));
  s->head.in_rate = 96000;
  s->head.out_rate = 48000;
  s->head.channels = 1;
  s->head.engine_kind = 7;
  s->freed = freed;
  return s;
}

TEST(EngineInterface, PublicFunctionsCallTheRecordsOwnTable) {
  bool freed = false;
  ToyState* s = make_toy(&freed);
  ResamplerHandle h = s;
  std::vector<int16_t> in(100);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i);
  std::vector<int16_t> out(50, -1);
  EXPECT_EQ(ZIR_Resampler_GetMaxOutputNum(h, 100), 50);
  ASSERT_EQ(ZIR_Resampler_Process(h, in.data(), 100, out.data()), 50);
  EXPECT_EQ(s->last_in_frames, 100);
  EXPECT_EQ(out[49], 98);
  // The public checks still come first: nothing reaches the engine.
  EXPECT_EQ(ZIR_Resampler_Process(h, nullptr, 100, out.data()), RES_ERR_NULL_POINTER);
  EXPECT_EQ(ZIR_Resampler_Process(h, in.data(), 2049, out.data()), RES_ERR_INVALID_SAMPLES);
  EXPECT_EQ(s->process_calls, 1);
  EXPECT_EQ(ZIR_Resampler_GetMinInputNum(h, 21), 42);
  EXPECT_EQ(s->last_min_ask, 21u);
  EXPECT_EQ(ZIR_Resampler_Reset(h), 0);
  EXPECT_EQ(s->reset_calls, 1);
  // An engine without the optional ratio operation refuses an adjustment.
  EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(h, 1000), RES_ERR_NOT_ADJUSTABLE);
  ZirResamplerInfo info{};
  info.struct_size = sizeof info;
  ASSERT_EQ(ZIR_Resampler_GetInfo(h, &info), 0);
  EXPECT_STREQ(info.engine, "toy");
  EXPECT_EQ(info.in_rate, 96000);
  EXPECT_STREQ(info.route, "");  // no route row of engine 99
  ZIR_Resampler_Destroy(h);
  EXPECT_TRUE(freed);
}

TEST(EngineInterface, HostModuleCallsTheRecordsOwnTable) {
  bool freed = false;
  ToyState* s = make_toy(&freed);
  auto* ctx = static_cast<ResVqeCtx*>(std::calloc(1, sizeof(ResVqeCtx)));
  ctx->handle = s;
  ctx->chunk = 2048;
  ctx->channels = 1;
  std::vector<int16_t> in(5000, 3);
  std::vector<int16_t> out(2500, 0);
  VqeFrame fin{};
  fin.data = in.data();
  fin.len = 5000 * sizeof(int16_t);
  VqeFrame fout{};
  fout.data = out.data();
  EXPECT_EQ(zir_resampler_frame_process(ctx, &fin, &fout), 2500);
  EXPECT_EQ(s->process_calls, 3);  // 2048 + 2048 + 904
  EXPECT_EQ(s->last_in_frames, 904);
  EXPECT_EQ(zir_resampler_deinit(ctx), 0);
  EXPECT_TRUE(freed);
}

}  // namespace
