// SPDX-License-Identifier: MIT
// Polyphase engine with a libmulo_RES_ext.so that lacks
// g_res_11_12_mid_filttab: the library loads, the rows of the missing array
// are no rows, and every other mid row still works.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mulo_res_polyphase.h"
#include "mulo_res_polyphase_tables.h"
#include "polyphase/poly_ext_lib.h"
#include "polyphase/poly_rate_table.h"
#include "polyphase/poly_record.h"
#include "support/test_support.h"

namespace {

TEST(ExtIncomplete, RowsOfTheMissingArrayAreNoRows) {
  for (const auto& pair : {std::pair<int32_t, int32_t>{11025, 12000}, {22050, 24000}}) {
    res_test::StderrCapture err;
    NewResamplerState* s = RES_new_resampler_create(pair.first, pair.second, 1, 16, 0);
    // The library itself was found: only the missing row is reported.
    EXPECT_EQ(err.text(),
              "[Func]:RES_ra_init_resampler_rat [Line]:606 [Info]:srcinfoptr null, return.\n");
    EXPECT_EQ(g_res_11_12_mid_filttab, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->use_linear, 1);
    RES_new_resampler_free(s);
    EXPECT_EQ(res::testing::ext_lib_ref_count(), 0);
    EXPECT_FALSE(res_test::ext_library_mapped());
  }
}

TEST(ExtIncomplete, OtherMidRowsServeAndNoStateMovesOntoTheMissingOne) {
  NewResamplerState* s = RES_new_resampler_create(8000, 11025, 2, 16, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->use_linear, 0);
  EXPECT_NE(s->filttab, nullptr);
  EXPECT_EQ(s->filttab, g_res_8_11_mid_filttab);
  EXPECT_TRUE(res_test::ext_library_mapped());
  for (const res::RateTableEntry& row : res::g_res_mid_rate_table) {
    const bool missing = row.nextphasetab == RES_g_res_11_12_good_nextphasetab;
    EXPECT_EQ(row.filttab == nullptr, missing) << row.in_rate << " -> " << row.out_rate;
  }

  const NewResamplerState before = *s;
  EXPECT_EQ(RES_resample_config(s, 11025, 12000), -1);
  EXPECT_EQ(s->filttab, before.filttab);
  EXPECT_EQ(RES_resample_config(s, 22050, 24000), -1);
  std::vector<int16_t> in(320, 1000), out(2 * 223);
  // A frame record asking for the missing row converts at the rates in force.
  const FrameParams p{160, 11025, 12000, 1};
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &p), 221);
  EXPECT_EQ(s->in_rate, 8000);
  EXPECT_EQ(s->out_rate, 11025);
  RES_new_resampler_free(s);
  EXPECT_FALSE(res_test::ext_library_mapped());
}

}  // namespace
