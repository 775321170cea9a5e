// SPDX-License-Identifier: MIT
// Allocation failures through the C interface of libmulo_RES.so: every
// allocation of every create path fails once (Create on each engine,
// CreateEx at each level, the VQE module's init), and the calls after create
// run with no memory at all. Linked against the shared library with the
// allocator of support/failing_alloc.cpp; run with the external coefficient
// library on the loader's path, so the mid-table pairs are polyphase.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mulo_res.h"
#include "mulo_res_vqe.h"
#include "support/alloc_sweep.h"

namespace {

using alloc_sweep::kNoCode;
using alloc_sweep::Subject;

constexpr uint32_t kBlock = 480;  // a multiple of 2, 4 and 6: every converter takes it
constexpr int kBlocks = 3;

std::vector<int16_t> input(int32_t channels) {
  std::vector<int16_t> x(static_cast<std::size_t>(kBlock) * kBlocks * channels);
  uint32_t v = 12345u + static_cast<uint32_t>(channels);
  for (int16_t& s : x) {
    v = v * 1664525u + 1013904223u;
    s = static_cast<int16_t>(v >> 17);
  }
  return x;
}

struct Shape {
  int32_t in_rate;
  int32_t out_rate;
  int32_t channels;
};

std::string name_of(const char* how, const Shape& p) {
  return std::string(how) + " " + std::to_string(p.in_rate) + " -> " + std::to_string(p.out_rate) +
         ", " + std::to_string(p.channels) + " ch";
}

// Room for the largest output of one block (1:6, 8 channels) times the blocks.
constexpr std::size_t kRoom = (6 * kBlock + 16) * 8 * kBlocks;

// Blocks of kBlock frames through ZIR_Resampler_Process, with the other
// calls on the way (none of them may allocate either): reset, the bounds, the
// description, and a ratio adjustment that moves before every block (refused
// by the default routes).
std::size_t run_converter(void* h, const std::vector<int16_t>& x, int32_t channels,
                          std::vector<int16_t>* out) {
  std::size_t n = 0;
  EXPECT_EQ(ZIR_Resampler_Reset(h), 0);
  for (int b = 0; b < kBlocks; ++b) {
    const int32_t adjusted = ZIR_Resampler_SetRatioAdjust(h, 1000 * (b + 1));
    EXPECT_TRUE(adjusted == 0 || adjusted == RES_ERR_NOT_ADJUSTABLE) << adjusted;
    const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, kBlock);
    EXPECT_GE(bound, 0);
    ZirResamplerInfo info{};
    info.struct_size = sizeof info;
    EXPECT_EQ(ZIR_Resampler_GetInfo(h, &info), 0);
    EXPECT_GE(ZIR_Resampler_GetMinInputNum(h, 100), 0);
    const int32_t got = ZIR_Resampler_Process(
        h, x.data() + static_cast<std::size_t>(b) * kBlock * channels, kBlock, out->data() + n);
    EXPECT_GE(got, 0);
    EXPECT_LE(got, bound);
    n += static_cast<std::size_t>(got > 0 ? got : 0) * channels;
  }
  return n;
}

Subject converter_subject(const std::string& what, const Shape& p,
                          std::function<void*(int32_t*)> make, int32_t no_memory_code) {
  auto x = std::make_shared<std::vector<int16_t>>(input(p.channels));
  Subject s;
  s.what = what;
  s.make = std::move(make);
  s.run = [x, ch = p.channels](void* h, std::vector<int16_t>* out) {
    return run_converter(h, *x, ch, out);
  };
  s.destroy = [](void* h) { ZIR_Resampler_Destroy(h); };
  s.no_memory_code = no_memory_code;
  s.ok_code = 0;
  s.room = kRoom;
  return s;
}

Subject create_subject(const Shape& p) {
  return converter_subject(
      name_of("Create", p), p,
      [p](int32_t* code) {
        *code = 0;
        return ZIR_Resampler_Create(p.in_rate, p.out_rate, p.channels);
      },
      kNoCode);
}

Subject create_ex_subject(const Shape& p, int32_t quality) {
  static const char* const names[] = {"CreateEx DEFAULT", "CreateEx MEDIUM", "CreateEx HIGH"};
  return converter_subject(
      name_of(names[quality], p), p,
      [p, quality](int32_t* code) {
        return ZIR_Resampler_CreateEx(p.in_rate, p.out_rate, p.channels, quality, code);
      },
      RES_ERR_OUT_OF_MEMORY);
}

// The VQE module: init, frame_process of one host frame per block, deinit.
// A failed init returns -1 and leaves *ctx_out NULL (the converter failed) or
// as it was (the context failed).
Subject vqe_subject(int32_t in_rate, ResAttr attr) {
  auto x = std::make_shared<std::vector<int16_t>>(input(attr.channels));
  Subject s;
  s.what = "VQE init " + std::to_string(in_rate) + " -> " + std::to_string(attr.out_rate_or_mode) +
           ", " + std::to_string(attr.channels) + " ch";
  s.make = [in_rate, attr](int32_t* code) -> void* {
    static ResVqeCtx untouched;
    ResVqeCtx* ctx = &untouched;
    *code = zir_resampler_init(&ctx, in_rate, &attr);
    if (*code != 0) {
      EXPECT_TRUE(ctx == nullptr || ctx == &untouched);
      return nullptr;
    }
    return ctx;
  };
  s.run = [x, ch = attr.channels](void* obj, std::vector<int16_t>* out) {
    std::size_t n = 0;
    for (int b = 0; b < kBlocks; ++b) {
      VqeFrame in{};
      in.data = x->data() + static_cast<std::size_t>(b) * kBlock * ch;
      in.len = kBlock * static_cast<uint32_t>(ch) * sizeof(int16_t);
      VqeFrame o{};
      o.data = out->data() + n;
      const int32_t got = zir_resampler_frame_process(static_cast<ResVqeCtx*>(obj), &in, &o);
      n += static_cast<std::size_t>(got) * static_cast<std::size_t>(ch);
    }
    return n;
  };
  s.destroy = [](void* obj) { zir_resampler_deinit(static_cast<ResVqeCtx*>(obj)); };
  s.no_memory_code = -1;
  s.ok_code = 0;
  s.room = kRoom;
  return s;
}

// Keeps the external coefficient library loaded for the whole run, so the
// sweeps measure the library's own allocations and not the loader's.
class ExternalTables : public ::testing::Environment {
 public:
  void SetUp() override {
    keeper_ = ZIR_Resampler_Create(8000, 22050, 1);
    ASSERT_NE(keeper_, nullptr);
    ZirResamplerInfo info{};
    info.struct_size = sizeof info;
    ASSERT_EQ(ZIR_Resampler_GetInfo(keeper_, &info), 0);
    ASSERT_EQ(info.engine_id, ZIR_ENGINE_POLYPHASE)
        << "libmulo_RES_ext.so is not on the loader's path";
  }
  void TearDown() override { ZIR_Resampler_Destroy(keeper_); }

 private:
  ResamplerHandle keeper_ = nullptr;
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ExternalTables);

// Pairs of each engine of the default routes, mono and stereo.
const Shape kDefaultShapes[] = {
    {48000, 48000, 2}, {8000, 8000, 1},                       // copy
    {8000, 16000, 2},  {48000, 8000, 1},  {44100, 11025, 2},  // integer ratio
    {44100, 48000, 2}, {8000, 12000, 1},                      // polyphase, built-in tables
    {11025, 16000, 2}, {8000, 44100, 1},                      // polyphase, external tables
    {48000, 44100, 2}, {44100, 16000, 1}, {64000, 8000, 2},   // linear interpolation
};

// Opt-in shapes: mono and multichannel, rising, falling and equal rates.
const Shape kQualityShapes[] = {
    {44100, 48000, 2}, {44100, 48000, 1}, {48000, 16000, 1}, {16000, 48000, 6},
    {48000, 44100, 8}, {8000, 11025, 3},  {48000, 48000, 2},
};

TEST(AllocationFailure, CreateOnEveryEngine) {
  for (const Shape& p : kDefaultShapes) {
    alloc_sweep::sweep(create_subject(p), false);
    alloc_sweep::sweep(create_subject(p), true);
  }
}

TEST(AllocationFailure, CreateExAtEveryLevel) {
  alloc_sweep::sweep(create_ex_subject({44100, 48000, 2}, ZIR_QUALITY_DEFAULT), false);
  for (int32_t quality : {ZIR_QUALITY_MEDIUM, ZIR_QUALITY_HIGH}) {
    for (const Shape& p : kQualityShapes) {
      alloc_sweep::sweep(create_ex_subject(p, quality), false);
      alloc_sweep::sweep(create_ex_subject(p, quality), true);
    }
  }
}

TEST(AllocationFailure, VqeInit) {
  const struct {
    int32_t in_rate;
    ResAttr attr;
  } cases[] = {
      {16000, {RES_MODE_1X2, 0, 2}},
      {48000, {RES_MODE_6X1, 0, 1}},
      {44100, {48000, 0, 2}},
      {48000, {44100, 0, 1}},
  };
  for (const auto& c : cases) {
    alloc_sweep::sweep(vqe_subject(c.in_rate, c.attr), false);
  }
}

TEST(AllocationFailure, ConvertingNeedsNoMemory) {
  for (const Shape& p : kDefaultShapes) {
    alloc_sweep::run_without_memory(create_subject(p));
  }
  for (const Shape& p : kQualityShapes) {
    alloc_sweep::run_without_memory(create_ex_subject(p, ZIR_QUALITY_HIGH));
  }
  alloc_sweep::run_without_memory(vqe_subject(16000, {RES_MODE_1X2, 0, 2}));
}

}  // namespace
