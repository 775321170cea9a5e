// SPDX-License-Identifier: MIT
// Polyphase engine with libmulo_RES_ext.so on the loader's path: mid rows,
// their conversion, and the references that keep the library loaded exactly
// while a live state holds one.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mulo_res_polyphase.h"
#include "mulo_res_polyphase_tables.h"
#include "polyphase/poly_ext_lib.h"
#include "polyphase/poly_rate_table.h"
#include "polyphase/poly_record.h"
#include "polyphase/poly_schedule.h"
#include "polyphase_reference.h"
#include "support/poly_form_stream.h"
#include "support/public_stream.h"
#include "support/test_support.h"

namespace {

// The library's own array, looked up independently of the engine.
const int16_t* library_array(const char* name) {
  void* h = dlopen("libmulo_RES_ext.so", RTLD_LAZY);
  if (h == nullptr) {
    return nullptr;
  }
  const auto* p = static_cast<const int16_t*>(dlsym(h, name));
  dlclose(h);  // the engine's own reference keeps it mapped while it matters
  return p;
}

struct FormatCase {
  int bit_width;
  int wide_out;
};
constexpr FormatCase kFormats[] = {{16, 0}, {16, 1}, {18, 0}, {20, 0}, {24, 0}};

std::vector<int64_t> model_of(const NewResamplerState* s, const std::vector<int64_t>& raw,
                              int channels, FormatCase f, int64_t frames = -1) {
  auto stream = poly_test::filter_stream(raw, channels, f.bit_width, f.wide_out);
  if (frames >= 0) {
    stream.values.resize(static_cast<size_t>(frames * channels));
  }
  return poly_test::model_outputs(
      stream, poly_test::config_for(s->in_rate, s->out_rate, s->taps, s->filttab),
      poly_test::format_for(channels, f.bit_width, f.wide_out), 0, 0);
}

class ExtPresent : public testing::Test {
 protected:
  void TearDown() override {
    // Every test frees what it made: no reference may outlive its states.
    EXPECT_EQ(res::testing::ext_lib_ref_count(), 0);
    EXPECT_FALSE(res_test::ext_library_mapped());
    res::testing::set_ext_lib_file_name(nullptr);
  }
};

TEST_F(ExtPresent, MidPairIsTableDrivenWithTheLibrarysArray) {
  res_test::StderrCapture err;
  NewResamplerState* s = RES_new_resampler_create(8000, 11025, 1, 16, 0);
  EXPECT_EQ(err.text(), "");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->use_linear, 0);
  EXPECT_EQ(s->taps, 8);
  EXPECT_EQ(s->up_factor, 441);
  EXPECT_EQ(s->down_factor, 320);
  EXPECT_EQ(s->hist_count, 16);
  EXPECT_EQ(s->nextphasetab, RES_g_res_8_11_good_nextphasetab);
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 1);
  ASSERT_NE(g_res_8_11_mid_filttab, nullptr);
  EXPECT_EQ(s->filttab, g_res_8_11_mid_filttab);
  EXPECT_EQ(s->filttab, library_array("g_res_8_11_mid_filttab"));
  // Every one of the ten lookups found its array.
  for (const res::MidTableSymbol& sym : res::g_res_mid_symbols) {
    EXPECT_EQ(*sym.slot, library_array(sym.name)) << sym.name;
  }
  for (const res::RateTableEntry& row : res::g_res_mid_rate_table) {
    EXPECT_NE(row.filttab, nullptr);
  }

  std::vector<int16_t> in(160, 500), out(223);
  const FrameParams p{160, 8000, 11025, 1};
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &p), b % 2 == 0 ? 221 : 220)
        << b;
  }
  RES_new_resampler_free(s);
}

TEST_F(ExtPresent, EveryMidRowFormatAndLayoutMatchesTheStreamModel) {
  uint32_t seed = 100;
  for (const res::RateTableEntry& row : res::g_res_mid_rate_table) {
    for (const FormatCase& fmt : kFormats) {
      for (int channels : {1, 2}) {
        for (bool interleaved : {true, false}) {
          if (channels == 1 && !interleaved) {
            continue;
          }
          SCOPED_TRACE(testing::Message()
                       << row.in_rate << " -> " << row.out_rate << " x" << channels << " bits "
                       << fmt.bit_width << "/" << fmt.wide_out << (interleaved ? "" : " planar"));
          std::mt19937 gen(seed++);
          NewResamplerState* s = RES_new_resampler_create(row.in_rate, row.out_rate, channels,
                                                          fmt.bit_width, fmt.wide_out);
          ASSERT_NE(s, nullptr);
          ASSERT_EQ(s->filttab, row.filttab);
          const auto raw = poly_test::random_raw(2500 * channels, fmt.bit_width, gen);
          const auto got = poly_test::run_engine(s, raw, channels, fmt.bit_width, fmt.wide_out,
                                                 poly_test::random_blocks(2500, channels, gen),
                                                 interleaved, row.in_rate, row.out_rate);
          EXPECT_TRUE(got.within_bound);
          EXPECT_EQ(got.out, model_of(s, raw, channels, fmt));
          RES_new_resampler_free(s);
        }
      }
    }
  }
}

// A state made while the library could not be opened holds no reference, so
// its free must not close the library under a state that filters with it.
TEST_F(ExtPresent, FreeOfAStateWithoutReferenceKeepsTheLibraryForOthers) {
  res::testing::set_ext_lib_file_name("libmulo_RES_ext_not_here.so");
  NewResamplerState* early;
  {
    res_test::StderrCapture err;
    early = RES_new_resampler_create(8000, 12000, 1, 16, 0);
    EXPECT_EQ(err.text(),
              "[Func]:resampler_open_ext_lib [Line]:260 [Info]:dlopen libmulo_res_ext.so failed, "
              "unsupport extern resampler.\n");
  }
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->ext_ref, 0);
  EXPECT_FALSE(res_test::ext_library_mapped());
  res::testing::set_ext_lib_file_name(nullptr);

  NewResamplerState* mid = RES_new_resampler_create(8000, 11025, 1, 16, 0);
  ASSERT_NE(mid, nullptr);
  ASSERT_EQ(mid->taps, 8);
  RES_new_resampler_free(early);
  EXPECT_TRUE(res_test::ext_library_mapped());
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 1);

  std::mt19937 gen(9);
  const auto raw = poly_test::random_raw(3000, 16, gen);
  const auto got = poly_test::run_engine(mid, raw, 1, 16, 0, {1000, 1000, 1000}, true, 8000, 11025);
  EXPECT_EQ(got.out, model_of(mid, raw, 1, {16, 0}));
  RES_new_resampler_free(mid);
  EXPECT_FALSE(res_test::ext_library_mapped());
}

// A reconfiguration onto a mid row takes a reference of its own.
TEST_F(ExtPresent, ReconfigurationOntoAMidRowHoldsTheLibrary) {
  res::testing::set_ext_lib_file_name("libmulo_RES_ext_not_here.so");
  NewResamplerState* a;
  {
    res_test::StderrCapture err;  // the dlopen message
    a = RES_new_resampler_create(8000, 12000, 1, 16, 0);
  }
  ASSERT_NE(a, nullptr);
  res::testing::set_ext_lib_file_name(nullptr);
  // No library open: the mid pair has no row.
  EXPECT_EQ(RES_resample_config(a, 8000, 11025), -1);
  EXPECT_EQ(a->ext_ref, 0);

  NewResamplerState* b = RES_new_resampler_create(11025, 16000, 1, 16, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 1);
  EXPECT_EQ(RES_resample_config(a, 8000, 11025), 0);
  EXPECT_EQ(a->ext_ref, 1);
  EXPECT_EQ(a->filttab, g_res_8_11_mid_filttab);
  EXPECT_EQ(a->hist_count, 16);
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 2);
  // A second move between mid rows takes no further reference.
  EXPECT_EQ(RES_resample_config(a, 16000, 22050), 0);
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 2);
  EXPECT_EQ(RES_resample_config(a, 8000, 11025), 0);

  RES_new_resampler_free(b);
  EXPECT_TRUE(res_test::ext_library_mapped());
  // `a` has converted nothing yet, so it now behaves as a fresh mid state.
  std::mt19937 gen(10);
  const auto raw = poly_test::random_raw(2000, 16, gen);
  const auto got = poly_test::run_engine(a, raw, 1, 16, 0, {700, 1300}, true, 8000, 11025);
  EXPECT_EQ(got.out, model_of(a, raw, 1, {16, 0}));
  RES_new_resampler_free(a);
}

TEST_F(ExtPresent, CreatesThatKeepNoStateLeaveTheLibraryClosed) {
  {
    // A rising pair without a row, mid table included: a delegating state
    // holds no reference.
    res_test::StderrCapture err;
    NewResamplerState* s = RES_new_resampler_create(8000, 12001, 1, 16, 0);
    EXPECT_EQ(err.text(),
              "[Func]:RES_ra_init_resampler_rat [Line]:606 [Info]:srcinfoptr null, return.\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->use_linear, 1);
    EXPECT_FALSE(res_test::ext_library_mapped());
    RES_new_resampler_free(s);
  }
  // A row whose factors exceed the limits.
  NewResamplerState* s = RES_new_resampler_create(16001, 24001, 1, 16, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->use_linear, 1);
  EXPECT_FALSE(res_test::ext_library_mapped());
  RES_new_resampler_free(s);
}

TEST_F(ExtPresent, LastFreeClosesAndTheNextCreateReopensAndRefills) {
  NewResamplerState* good = RES_new_resampler_create(8000, 12000, 2, 16, 0);
  NewResamplerState* mid = RES_new_resampler_create(12000, 22050, 2, 24, 0);
  ASSERT_NE(good, nullptr);
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(good->ext_ref, 1);  // made while the library was available
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 2);
  RES_new_resampler_free(mid);
  EXPECT_TRUE(res_test::ext_library_mapped());
  RES_new_resampler_free(good);
  EXPECT_FALSE(res_test::ext_library_mapped());
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 0);

  NewResamplerState* again = RES_new_resampler_create(11025, 48000, 1, 16, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(res_test::ext_library_mapped());
  EXPECT_EQ(again->filttab, library_array("g_res_11_48_mid_filttab"));
  EXPECT_EQ(g_res_11_48_mid_filttab, again->filttab);
  std::mt19937 gen(12);
  const auto raw = poly_test::random_raw(1000, 16, gen);
  const auto got = poly_test::run_engine(again, raw, 1, 16, 0, {1000}, true, 11025, 48000);
  EXPECT_EQ(got.out, model_of(again, raw, 1, {16, 0}));
  RES_new_resampler_free(again);
}

}  // namespace

// The public description, reset and input minimum on the mid rows, which
// only exist while the library is found.
TEST_F(ExtPresent, MidRowsThroughThePublicDescriptionResetAndMinimum) {
  const int32_t pairs[][2] = {{8000, 11025},  {16000, 22050}, {8000, 44100},  {11025, 12000},
                              {22050, 32000}, {11025, 48000}, {12000, 22050}, {12000, 44100}};
  for (const auto& p : pairs) {
    for (int32_t ch : {1, 2}) {
      SCOPED_TRACE(std::to_string(p[0]) + "->" + std::to_string(p[1]) + "/" + std::to_string(ch));
      ResamplerHandle a = ZIR_Resampler_Create(p[0], p[1], ch);
      ResamplerHandle b = ZIR_Resampler_Create(p[0], p[1], ch);
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr);
      const ZirResamplerInfo info = res_test::info_of(a);
      EXPECT_EQ(info.engine_id, ZIR_ENGINE_POLYPHASE);
      EXPECT_EQ(std::string(info.route).rfind("mid row ", 0), 0u) << info.route;
      EXPECT_NE(std::string(info.route).find("_mid_filttab from libmulo_RES_ext.so"),
                std::string::npos)
          << info.route;
      EXPECT_EQ(info.taps, 16);
      const int32_t m = info.block_multiple;
      const auto src = res_test::random_samples(static_cast<std::size_t>(6000) * ch, 77);
      const auto prefix = res_test::ragged_blocks(1500, m, 9);
      res_test::run_blocks(a, src, prefix, ch, m);
      res_test::run_blocks(b, src, prefix, ch, m);
      std::size_t used = 0;
      for (int32_t n : prefix) used += static_cast<std::size_t>(n);
      const uint32_t k = 1001;
      const int32_t n = ZIR_Resampler_GetMinInputNum(a, k);
      ASSERT_GT(n, 0);
      std::vector<int16_t> out_a, out_b;
      std::size_t pos = used;
      res_test::feed(a, src, pos, n, ch, m, out_a);
      pos = used;
      res_test::feed(b, src, pos, n - m, ch, m, out_b);
      EXPECT_GE(out_a.size(), static_cast<std::size_t>(k) * ch);
      EXPECT_LT(out_b.size(), static_cast<std::size_t>(k) * ch);
      // Reset, then both from the same start: a fresh converter's stream.
      ResamplerHandle fresh = ZIR_Resampler_Create(p[0], p[1], ch);
      ASSERT_EQ(ZIR_Resampler_Reset(a), 0);
      const auto blocks = res_test::ragged_blocks(2500, m, 10);
      EXPECT_EQ(res_test::run_blocks(a, src, blocks, ch, m),
                res_test::run_blocks(fresh, src, blocks, ch, m));
      ZIR_Resampler_Destroy(fresh);
      ZIR_Resampler_Destroy(a);
      ZIR_Resampler_Destroy(b);
    }
  }
}

namespace {

// The library's 8-tap arrays are known only at run time: their converters
// build their schedules at create, share them per array, and every form
// gives the scalar form's stream over them, from any point of the period,
// through a flush and a move onto another of the library's arrays.
TEST_F(ExtPresent, ScheduleFormsOfTheLibrarysTablesEqualTheScalarForm) {
  const int32_t before = res::testing::poly_schedule_count();
  NewResamplerState* a = RES_new_resampler_create(11025, 16000, 1, 16, 0);
  NewResamplerState* b = RES_new_resampler_create(22050, 32000, 2, 16, 0);  // the same array
  ASSERT_TRUE(a != nullptr && b != nullptr);
  ASSERT_EQ(a->taps, 8);
  ASSERT_NE(a->schedule, nullptr);
  EXPECT_EQ(a->schedule, b->schedule);
  EXPECT_EQ(a->schedule->up, 640);
  EXPECT_EQ(res::testing::poly_schedule_count(), before + 1);
  RES_new_resampler_free(a);
  RES_new_resampler_free(b);
  EXPECT_EQ(res::testing::poly_schedule_count(), before);

  const int32_t pairs[][4] = {{11025, 16000, 11025, 12000},
                              {11025, 12000, 8000, 11025},
                              {8000, 11025, 12000, 44100},
                              {22050, 48000, 11025, 16000}};
  for (const auto& p : pairs) {
    for (int ch : {1, 2}) {
      const int unit = ch == 2 ? 2 : 1;
      std::vector<poly_test::StreamStep> steps;
      for (int n : {1, 3, 4, 7, 9, 15}) {
        steps.push_back({n * unit});
      }
      steps.push_back({2048});
      steps.push_back({998});
      steps.push_back(poly_test::flush_step());
      steps.push_back({2 * unit});
      steps.push_back({2048});
      steps.push_back(poly_test::config_step(p[2], p[3]));
      steps.push_back({1500});
      steps.push_back({2048 - unit});
      poly_test::expect_forms_equal_scalar(p[0], p[1], ch, steps);
    }
  }
  EXPECT_EQ(res::testing::poly_schedule_count(), before);
}

}  // namespace
