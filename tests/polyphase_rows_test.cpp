// SPDX-License-Identifier: MIT
// Row selection for a rate pair, the reduction to L and M with its limits,
// and what creation makes of both (without the external library: it is not
// on the loader's path of this executable).
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "mulo_res_polyphase.h"
#include "mulo_res_polyphase_tables.h"
#include "polyphase/poly_ext_lib.h"
#include "polyphase/poly_fraction.h"
#include "polyphase/poly_rate_table.h"
#include "polyphase/poly_record.h"
#include "support/test_support.h"

namespace {

using res::g_res_good_rate_table;
using res::g_res_mid_rate_table;
using res::RES_ra_init_resampler_rat;

struct RowCase {
  int32_t in_rate, out_rate;
  int good_row;  // expected good row, or -1
  int mid_row;   // expected mid row when mid rows may be used, or -1
};

// Exact, halved and quartered matches, first match wins, mid rows only after
// every good row, and pairs without a row.
constexpr RowCase kRowCases[] = {
    {8000, 12000, 0, -1},     {16000, 24000, 0, -1},  // halved before the exact row 11
    {32000, 48000, 0, -1},                            // quartered
    {16001, 24001, 0, -1},                            // halving truncates
    {44100, 48000, 19, -1},   {48000, 48000, 20, -1}, {96000, 96000, 20, -1},
    {192000, 192000, 20, -1}, {24000, 32000, 7, -1},  // 12000/16000 halved
    {32000, 44100, 17, -1},   {8000, 11025, -1, 0},   {16000, 22050, -1, 0},
    {11025, 32000, -1, 11},   {22050, 24000, -1, 5},   // 11025/12000 halved
    {12000, 44100, -1, 15},   {24000, 44100, -1, 13},  // 12000/22050 halved
    {8000, 12001, -1, -1},    {48000, 44100, -1, -1}, {0, 0, -1, -1},
    {-8000, -12000, -1, -1},
};

TEST(PolyphaseRows, SelectionWalksGoodRowsThenMidRows) {
  for (const RowCase& c : kRowCases) {
    SCOPED_TRACE(testing::Message() << c.in_rate << " -> " << c.out_rate);
    const res::RateTableEntry* good_only = RES_ra_init_resampler_rat(c.in_rate, c.out_rate, false);
    if (c.good_row >= 0) {
      EXPECT_EQ(good_only, &g_res_good_rate_table[c.good_row]);
    } else {
      EXPECT_EQ(good_only, nullptr);
    }
  }
}

TEST(PolyphaseRows, MidRowsServeOnlyWhenTheirCoefficientsArePresent) {
  // Stand-in coefficient arrays (the rows only keep the address).
  static const int16_t fake[8] = {};
  for (const res::MidTableSymbol& sym : res::g_res_mid_symbols) {
    *sym.slot = fake;
  }
  res::copy_mid_pointers_to_rows();
  for (const RowCase& c : kRowCases) {
    SCOPED_TRACE(testing::Message() << c.in_rate << " -> " << c.out_rate);
    const res::RateTableEntry* row = RES_ra_init_resampler_rat(c.in_rate, c.out_rate, true);
    if (c.good_row >= 0) {
      EXPECT_EQ(row, &g_res_good_rate_table[c.good_row]);
    } else if (c.mid_row >= 0) {
      EXPECT_EQ(row, &g_res_mid_rate_table[c.mid_row]);
      EXPECT_TRUE(res::is_mid_row(row));
    } else {
      EXPECT_EQ(row, nullptr);
    }
  }
  // A row whose array the library lacks is no row, and the rows after it that
  // share the array are none either.
  g_res_11_12_mid_filttab = nullptr;
  res::copy_mid_pointers_to_rows();
  EXPECT_EQ(RES_ra_init_resampler_rat(11025, 12000, true), nullptr);
  EXPECT_EQ(RES_ra_init_resampler_rat(22050, 24000, true), nullptr);
  EXPECT_EQ(RES_ra_init_resampler_rat(8000, 11025, true), &g_res_mid_rate_table[0]);
  for (const res::MidTableSymbol& sym : res::g_res_mid_symbols) {
    *sym.slot = nullptr;
  }
  res::copy_mid_pointers_to_rows();
  EXPECT_EQ(RES_ra_init_resampler_rat(8000, 11025, true), nullptr);
}

TEST(PolyphaseRows, MidTableNamesEachRowsArray) {
  // Each variable goes to exactly the rows of its ratio.
  const struct {
    const int16_t** slot;
    int rows[2];
  } uses[] = {
      {&g_res_8_11_mid_filttab, {0, 1}},    {&g_res_8_22_mid_filttab, {2, 3}},
      {&g_res_8_44_mid_filttab, {4, -1}},   {&g_res_11_12_mid_filttab, {5, 6}},
      {&g_res_11_16_mid_filttab, {7, 8}},   {&g_res_11_24_mid_filttab, {9, 10}},
      {&g_res_11_32_mid_filttab, {11, -1}}, {&g_res_11_48_mid_filttab, {12, -1}},
      {&g_res_12_22_mid_filttab, {13, 14}}, {&g_res_12_44_mid_filttab, {15, -1}},
  };
  int16_t marks[10][8] = {};
  for (int i = 0; i < 10; ++i) {
    *uses[i].slot = marks[i];
  }
  res::copy_mid_pointers_to_rows();
  int assigned = 0;
  for (int i = 0; i < 10; ++i) {
    for (int r : uses[i].rows) {
      if (r >= 0) {
        EXPECT_EQ(g_res_mid_rate_table[r].filttab, marks[i]) << "mid row " << r;
        ++assigned;
      }
    }
  }
  EXPECT_EQ(assigned, res::kMidRowCount);
  for (const res::MidTableSymbol& sym : res::g_res_mid_symbols) {
    *sym.slot = nullptr;
  }
  res::copy_mid_pointers_to_rows();
}

// The divisor by repeated subtraction, for comparison.
int32_t divisor_by_subtraction(int32_t a, int32_t b) {
  while (a != b) {
    if (a > b) {
      a -= b;
    } else {
      b -= a;
    }
  }
  return a;
}

TEST(PolyphaseRows, DivisorIsTheSubtractionResultInFewSteps) {
  const int32_t rates[] = {1,     2,     7,     8000,  11025, 12000, 16000,  22050, 24000,
                           32000, 44100, 48000, 64000, 88200, 96000, 192000, 12001, 44099};
  for (int32_t a : rates) {
    for (int32_t b : rates) {
      EXPECT_EQ(res::rate_divisor(a, b), divisor_by_subtraction(a, b)) << a << ", " << b;
    }
  }
  // Odd direct-call rates: subtraction would need about 2^31 steps.
  EXPECT_EQ(res::rate_divisor(INT32_MAX, 1), 1);
  EXPECT_EQ(res::rate_divisor(1, INT32_MAX), 1);
  EXPECT_EQ(res::rate_divisor(INT32_MAX, INT32_MAX - 1), 1);
  // Equal rates are their own divisor, whatever the sign; unequal rates with
  // a non-positive one have none.
  EXPECT_EQ(res::rate_divisor(0, 0), 0);
  EXPECT_EQ(res::rate_divisor(-5, -5), -5);
  EXPECT_EQ(res::rate_divisor(0, 8000), 0);
  EXPECT_EQ(res::rate_divisor(8000, -8000), 0);
}

TEST(PolyphaseRows, ReductionAndItsLimits) {
  struct Case {
    int32_t in_rate, out_rate, channels;
    res::FractionResult result;
    int32_t up, down;
  } cases[] = {
      {8000, 11025, 1, res::FractionResult::kOk, 441, 320},
      {44100, 48000, 2, res::FractionResult::kOk, 160, 147},
      {11025, 32000, 2, res::FractionResult::kOk, 1280, 441},  // largest L of any row
      {8000, 12000, 1, res::FractionResult::kOk, 3, 2},
      {48000, 48000, 2, res::FractionResult::kOk, 1, 1},
      {12000, 12001, 1, res::FractionResult::kTooManyPhases, 12001, 0},
      // (L + M - 1) / L frames per output, times the channels, fits one byte.
      {255, 1, 1, res::FractionResult::kOk, 1, 255},
      {256, 1, 1, res::FractionResult::kAdvanceTooLarge, 1, 256},
      {128, 1, 2, res::FractionResult::kAdvanceTooLarge, 1, 128},
      {127, 1, 2, res::FractionResult::kOk, 1, 127},
      {INT32_MAX, 1, 1, res::FractionResult::kAdvanceTooLarge, 1, INT32_MAX},
      {0, 0, 1, res::FractionResult::kBadDivisor, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in_rate << " -> " << c.out_rate << " x" << c.channels);
    res::Fraction f{};
    EXPECT_EQ(res::init_resample_fraction(c.in_rate, c.out_rate, c.channels, &f), c.result);
    EXPECT_EQ(f.up, c.up);
    EXPECT_EQ(f.down, c.down);
  }
}

// Halving and quartering let a row serve pairs near a multiple of its rates.
// Every such pair either has the row's own L and M or is refused by the
// limits, so a state never steps a table with another pair's factors.
TEST(PolyphaseRows, PairsReachedByHalvingOrQuarteringHaveTheRowsFactors) {
  for (const res::RateTableEntry& row : g_res_good_rate_table) {
    const int64_t g = std::gcd(row.in_rate, row.out_rate);
    for (int scale : {1, 2, 4}) {
      for (int di = 0; di < scale; ++di) {
        for (int dout = 0; dout < scale; ++dout) {
          const int32_t in = row.in_rate * scale + di;
          const int32_t out = row.out_rate * scale + dout;
          if (RES_ra_init_resampler_rat(in, out, false) != &row) {
            continue;  // an earlier row took it
          }
          for (int ch : {1, 2}) {
            res::Fraction f{};
            if (res::init_resample_fraction(in, out, ch, &f) == res::FractionResult::kOk) {
              EXPECT_EQ(f.up, row.out_rate / g) << in << " -> " << out;
              EXPECT_EQ(f.down, row.in_rate / g) << in << " -> " << out;
            }
          }
        }
      }
    }
  }
}

TEST(PolyphaseRows, CreateTakesTheRowOrDelegates) {
  struct Case {
    int32_t in_rate, out_rate, channels;
    int good_row;  // -1: no table-driven state
  } cases[] = {
      {8000, 12000, 1, 0},
      {16000, 24000, 2, 0},
      {32000, 48000, 1, 0},
      {8000, 24000, 2, 2},
      {44100, 48000, 2, 19},
      {11025, 22050, 1, 5},
      {12000, 16000, 1, 7},
      {48000, 48000, 1, -1},  // equal rates never take the table path at
                              // create
      {16000, 8000, 1, -1},
      {8000, 11025, 1, -1},  // mid row, library absent
      {8000, 12000, 3, -1},
      {12000, 12001, 1, -1},  // L above 1280
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in_rate << " -> " << c.out_rate << " x" << c.channels);
    NewResamplerState* s = RES_new_resampler_create(c.in_rate, c.out_rate, c.channels, 16, 0);
    ASSERT_NE(s, nullptr);
    if (c.good_row < 0) {
      EXPECT_EQ(s->use_linear, 1);
      EXPECT_EQ(s->in_rate, 0);
      EXPECT_EQ(s->channels, 0);
    } else {
      const res::RateTableEntry& row = g_res_good_rate_table[c.good_row];
      EXPECT_EQ(s->use_linear, 0);
      EXPECT_EQ(s->filttab, row.filttab);
      EXPECT_EQ(s->nextphasetab, row.nextphasetab);
      EXPECT_EQ(s->taps, row.taps);
      EXPECT_EQ(s->hist_count, row.taps * c.channels * 2);
      const int64_t g = std::gcd(c.in_rate, c.out_rate);
      EXPECT_EQ(s->up_factor, c.out_rate / g);
      EXPECT_EQ(s->down_factor, c.in_rate / g);
      EXPECT_EQ(s->in_rate, c.in_rate);
      EXPECT_EQ(s->out_rate, c.out_rate);
      EXPECT_EQ(s->channels, c.channels);
      EXPECT_EQ(s->engine_kind, 0);
    }
    RES_new_resampler_free(s);
  }
  EXPECT_EQ(res::testing::ext_lib_ref_count(), 0);
}

TEST(PolyphaseRows, CreateWithoutLibraryPrintsBothMessagesForAMidPair) {
  res_test::StderrCapture err;
  NewResamplerState* s = RES_new_resampler_create(8000, 11025, 1, 16, 0);
  EXPECT_EQ(err.text(),
            "[Func]:resampler_open_ext_lib [Line]:260 [Info]:dlopen libmulo_res_ext.so failed, "
            "unsupport extern resampler.\n"
            "[Func]:RES_ra_init_resampler_rat [Line]:606 [Info]:srcinfoptr null, return.\n");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->use_linear, 1);
  RES_new_resampler_free(s);
  EXPECT_FALSE(res::ext_lib_is_open());
}

TEST(PolyphaseRows, CreateThatNeverReachesTheTablesTriesNoLibrary) {
  struct Case {
    int32_t in_rate, out_rate, channels, bit_width;
  } cases[] = {{16000, 8000, 1, 16},
               {48000, 48000, 2, 16},
               {8000, 12000, 3, 16},
               {8000, 12000, 1, 17},
               {8000, 12000, 0, 16}};
  for (const auto& c : cases) {
    res_test::StderrCapture err;
    NewResamplerState* s =
        RES_new_resampler_create(c.in_rate, c.out_rate, c.channels, c.bit_width, 0);
    EXPECT_EQ(err.text(), "") << c.in_rate << " -> " << c.out_rate;
    if (c.channels == 0) {
      EXPECT_EQ(s, nullptr);  // the linear converter refuses it too
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->use_linear, 1);
    }
    RES_new_resampler_free(s);
  }
}

}  // namespace
