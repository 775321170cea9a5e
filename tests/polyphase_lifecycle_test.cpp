// SPDX-License-Identifier: MIT
// Lifecycle of table-driven polyphase states: creation, check,
// reconfiguration (directly and from a frame record, including rows of
// another history length), flush, free, and their messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "mulo_res.h"
#include "mulo_res_polyphase.h"
#include "mulo_res_polyphase_tables.h"
#include "polyphase/poly_record.h"
#include "polyphase/poly_schedule.h"
#include "polyphase_reference.h"
#include "support/test_support.h"

namespace {

using poly_test::Config;

struct FormatCase {
  int bit_width;
  int wide_out;
};
constexpr FormatCase kFormats[] = {{16, 0}, {16, 1}, {18, 0}, {20, 0}, {24, 0}};

TEST(PolyphaseLifecycle, CreateFillsTheStateForItsRow) {
  NewResamplerState* s = RES_new_resampler_create(44100, 48000, 2, 16, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->taps, 16);
  EXPECT_EQ(s->hist_count, 64);
  EXPECT_EQ(s->up_factor, 160);
  EXPECT_EQ(s->down_factor, 147);
  EXPECT_EQ(s->mirror_row, RES_g_res_11_12_good_filttab + 159 * 16);
  EXPECT_EQ(s->phase_row, RES_g_res_11_12_good_filttab);
  ASSERT_NE(s->work_buf, nullptr);
  EXPECT_EQ(s->wide_buf, nullptr);
  EXPECT_EQ(s->write_pos, s->work_buf + 64);
  EXPECT_EQ(s->mode, 0);
  EXPECT_EQ(s->wide_out, 0);
  EXPECT_EQ(s->linear_src, nullptr);
  // Zeroed buffer for the largest block behind the largest history.
  for (int i = 0; i < 4096 + 64; ++i) {
    ASSERT_EQ(s->work_buf[i], 0) << i;
  }
  RES_new_resampler_free(s);

  for (const FormatCase& f :
       {FormatCase{16, 1}, FormatCase{18, 0}, FormatCase{20, 7}, FormatCase{24, 0}}) {
    s = RES_new_resampler_create(8000, 12000, 1, f.bit_width, f.wide_out);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->work_buf, nullptr);
    ASSERT_NE(s->wide_buf, nullptr);
    EXPECT_EQ(s->wide_write_pos, s->wide_buf + 32);
    EXPECT_EQ(s->bit_width, f.bit_width);
    EXPECT_EQ(s->wide_out, f.wide_out);
    RES_new_resampler_free(s);
  }
  RES_new_resampler_free(nullptr);
}

TEST(PolyphaseLifecycle, CheckComparesRatesChannelsAndBitWidth) {
  NewResamplerState* s = RES_new_resampler_create(8000, 12000, 1, 16, 1);
  ASSERT_NE(s, nullptr);
  struct Case {
    int32_t in_rate, out_rate, channels, bit_width, want;
  } cases[] = {{8000, 12000, 1, 16, 0},
               {8000, 12000, 1, 24, 1},
               {8000, 12000, 2, 16, 1},
               {8000, 16000, 1, 16, 1},
               {11025, 12000, 1, 16, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(RES_new_resampler_check(s, c.in_rate, c.out_rate, c.channels, c.bit_width), c.want);
  }
  EXPECT_EQ(RES_resample_config(s, 16000, 24000), 0);
  EXPECT_EQ(RES_new_resampler_check(s, 16000, 24000, 1, 16), 0);
  EXPECT_EQ(RES_new_resampler_check(s, 8000, 12000, 1, 16), 1);
  EXPECT_EQ(RES_new_resampler_check(nullptr, 8000, 12000, 1, 16), RES_ERR_NULL_HANDLE);
  RES_new_resampler_free(s);
}

TEST(PolyphaseLifecycle, RefusedReconfigurationLeavesTheStateAlone) {
  NewResamplerState* s = RES_new_resampler_create(44100, 48000, 2, 16, 0);
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> in(400, 300), out(800);
  const FrameParams p{100, 44100, 48000, 1};
  ASSERT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &p), 109);
  ASSERT_EQ(s->phase, 109 * 147 % 160);
  const NewResamplerState before = *s;
  std::vector<int16_t> buf_before(s->work_buf, s->work_buf + 4160);
  struct Case {
    int32_t in_rate, out_rate;
    const char* message;
  } cases[] = {
      {8000, 11025, ""},   // no row without the library
      {12000, 12001, ""},  // L above 1280
      {256, 1, ""},        // too many frames per output
      {0, 8000, ""},
      {8000, -1, ""},
      {0, 0, "[Func]:RES_resample_config [Line]:1468 [Info]:divisor(0) is wrong\n"},
      {-5, -5, "[Func]:RES_resample_config [Line]:1468 [Info]:divisor(-5) is wrong\n"},
  };
  for (const auto& c : cases) {
    res_test::StderrCapture err;
    EXPECT_EQ(RES_resample_config(s, c.in_rate, c.out_rate), -1)
        << c.in_rate << " -> " << c.out_rate;
    EXPECT_EQ(err.text(), c.message);
    EXPECT_EQ(std::memcmp(&before, s, sizeof before), 0);
    EXPECT_EQ(std::vector<int16_t>(s->work_buf, s->work_buf + 4160), buf_before);
  }
  EXPECT_EQ(RES_resample_config(nullptr, 8000, 12000), -1);
  RES_new_resampler_free(s);
}

TEST(PolyphaseLifecycle, FrameRecordWithOtherRatesReconfiguresBeforeTheBlock) {
  NewResamplerState* s = RES_new_resampler_create(8000, 12000, 1, 16, 0);
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> in(300, 100), out(1000);
  const FrameParams first{1, 8000, 12000, 1};
  ASSERT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &first), 2);
  ASSERT_EQ(s->phase, 1);
  // Same block count, new row: 1:3 from phase 0.
  const FrameParams other{100, 16000, 48000, 1};
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &other), 300);
  EXPECT_EQ(s->in_rate, 16000);
  EXPECT_EQ(s->out_rate, 48000);
  EXPECT_EQ(s->filttab, RES_g_res_8_24_good_filttab);
  EXPECT_EQ(s->up_factor, 3);
  EXPECT_EQ(s->down_factor, 1);
  // Rates without a row: the block is converted at the rates in force.
  res_test::StderrCapture err;
  const FrameParams norow{100, 8000, 11025, 1};
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &norow), 300);
  const FrameParams zero{100, 0, 0, 1};
  EXPECT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &zero), 300);
  EXPECT_EQ(err.text(), "[Func]:RES_resample_config [Line]:1468 [Info]:divisor(0) is wrong\n");
  EXPECT_EQ(s->in_rate, 16000);
  EXPECT_EQ(s->out_rate, 48000);
  RES_new_resampler_free(s);
}

// A stream converted in three stretches: 8000 -> 12000 (16 taps), then a
// frame record moves it to 48000/48000 (8 taps, half the history), then back
// to 8000 -> 12000 (the history doubles again). Each stretch must be the
// model's output of its own row, started where the stretch starts, with the
// newest history values kept and whatever the state never held read as zero.
TEST(PolyphaseLifecycle, ReconfigurationKeepsTheNewestHistoryAcrossHistoryLengths) {
  uint32_t seed = 40;
  for (int channels : {1, 2}) {
    for (const FormatCase& fmt : kFormats) {
      SCOPED_TRACE(testing::Message()
                   << "x" << channels << " bits " << fmt.bit_width << " wide_out " << fmt.wide_out);
      std::mt19937 gen(seed++);
      NewResamplerState* s =
          RES_new_resampler_create(8000, 12000, channels, fmt.bit_width, fmt.wide_out);
      ASSERT_NE(s, nullptr);
      const Config c16 = poly_test::config_for(8000, 12000, 16, RES_g_res_8_12_good_filttab);
      const Config c8 = poly_test::config_for(48000, 48000, 8, RES_g_res_48_48_good_filttab);
      const int64_t n1 = 1000, n2 = 1700, n3 = 5000;
      const auto raw = poly_test::random_raw(n3 * channels, fmt.bit_width, gen);
      auto blocks1 = poly_test::random_blocks(n1, channels, gen);
      auto blocks2 = poly_test::random_blocks(n2 - n1, channels, gen);
      std::vector<int32_t> blocks3{2048};  // the largest block right after the history grew
      for (int32_t b : poly_test::random_blocks(n3 - n2 - 2048, channels, gen)) {
        blocks3.push_back(b);
      }
      const auto r1 = poly_test::run_engine(s, raw, channels, fmt.bit_width, fmt.wide_out, blocks1,
                                            true, 8000, 12000, 0);
      const auto r2 = poly_test::run_engine(s, raw, channels, fmt.bit_width, fmt.wide_out, blocks2,
                                            true, 48000, 48000, n1);
      EXPECT_EQ(s->taps, 8);
      EXPECT_EQ(s->hist_count, 16 * channels);
      const auto r3 = poly_test::run_engine(s, raw, channels, fmt.bit_width, fmt.wide_out, blocks3,
                                            true, 8000, 12000, n2);
      EXPECT_EQ(s->taps, 16);
      EXPECT_TRUE(r1.within_bound && r2.within_bound && r3.within_bound);

      const auto stream = poly_test::filter_stream(raw, channels, fmt.bit_width, fmt.wide_out);
      auto prefix = [&](int64_t frames) {
        poly_test::Stream p = stream;
        p.values.resize(static_cast<size_t>(frames * channels));
        return p;
      };
      const auto f = poly_test::format_for(channels, fmt.bit_width, fmt.wide_out);
      EXPECT_EQ(r1.out, poly_test::model_outputs(prefix(n1), c16, f, 0, 0));
      EXPECT_EQ(r2.out, poly_test::model_outputs(prefix(n2), c8, f, n1, n1 - 16));
      EXPECT_EQ(r3.out, poly_test::model_outputs(stream, c16, f, n2, n2 - 16));
      RES_new_resampler_free(s);
    }
  }
}

// The 48000/48000 row weighs the future side with row 63 on every output,
// the first one after a reconfiguration or a flush included.
TEST(PolyphaseLifecycle, SameRateRowUsesItsLastRowFromTheFirstOutput) {
  NewResamplerState* s = RES_new_resampler_create(8000, 12000, 1, 16, 0);
  ASSERT_NE(s, nullptr);
  const int16_t c = 10000;
  std::vector<int16_t> in(400, c), out(1000);
  const FrameParams warm{400, 8000, 12000, 1};
  ASSERT_GT(RES_new_resampler_process_frame(s, in.data(), out.data(), &warm), 0);
  ASSERT_EQ(RES_resample_config(s, 48000, 48000), 0);
  EXPECT_EQ(s->up_factor, 1);
  EXPECT_EQ(s->phase_row, RES_g_res_48_48_good_filttab);
  EXPECT_EQ(s->mirror_row, RES_g_res_48_48_good_filttab + 63 * 8);
  const FrameParams same{50, 48000, 48000, 1};
  ASSERT_EQ(RES_new_resampler_process_frame(s, in.data(), out.data(), &same), 50);
  // Held input at unity gain, from the first output on (both rows of the
  // first output read the held value).
  for (int k = 0; k < 50; ++k) {
    EXPECT_NEAR(out[static_cast<size_t>(k)], c, 20) << k;
  }
  RES_new_resample_flush(s);
  EXPECT_EQ(s->mirror_row, RES_g_res_48_48_good_filttab + 63 * 8);
  EXPECT_EQ(s->phase_row, RES_g_res_48_48_good_filttab);
  RES_new_resampler_free(s);
}

TEST(PolyphaseLifecycle, FlushRestoresTheJustCreatedCondition) {
  for (int channels : {1, 2}) {
    for (const FormatCase& fmt : kFormats) {
      std::mt19937 gen(77);
      NewResamplerState* used =
          RES_new_resampler_create(44100, 48000, channels, fmt.bit_width, fmt.wide_out);
      NewResamplerState* fresh =
          RES_new_resampler_create(44100, 48000, channels, fmt.bit_width, fmt.wide_out);
      ASSERT_NE(used, nullptr);
      const auto raw = poly_test::random_raw(3000 * channels, fmt.bit_width, gen);
      poly_test::run_engine(used, raw, channels, fmt.bit_width, fmt.wide_out, {1000, 998}, true,
                            44100, 48000);
      ASSERT_NE(used->phase, 0);
      RES_new_resample_flush(used);
      EXPECT_EQ(used->phase, 0);
      EXPECT_EQ(used->in_pos, 0);
      EXPECT_EQ(used->phase_row, fresh->phase_row);
      EXPECT_EQ(used->mirror_row, fresh->mirror_row);
      const auto a = poly_test::run_engine(used, raw, channels, fmt.bit_width, fmt.wide_out,
                                           {1000, 2000}, true, 44100, 48000);
      const auto b = poly_test::run_engine(fresh, raw, channels, fmt.bit_width, fmt.wide_out,
                                           {1000, 2000}, true, 44100, 48000);
      EXPECT_EQ(a.out, b.out) << channels << " " << fmt.bit_width;
      RES_new_resampler_free(used);
      RES_new_resampler_free(fresh);
    }
  }
  RES_new_resample_flush(nullptr);
}

}  // namespace

namespace {

// Converters that filter with one rate table (whatever their channels or
// rate pair) share one schedule; a reconfiguration moves a converter to the
// schedule of its new table, and the last user of a schedule frees it.
TEST(PolyphaseLifecycle, ConvertersOfOneTableShareOneSchedule) {
  using res::testing::poly_schedule_count;
  const int32_t before = poly_schedule_count();
  NewResamplerState* a = RES_new_resampler_create(44100, 48000, 1, 16, 0);
  NewResamplerState* b = RES_new_resampler_create(44100, 48000, 2, 16, 0);
  NewResamplerState* c = RES_new_resampler_create(8000, 16000, 1, 16, 0);
  NewResamplerState* d = RES_new_resampler_create(11025, 22050, 2, 16, 0);  // 8000 -> 16000 rows
  NewResamplerState* wide = RES_new_resampler_create(44100, 48000, 1, 24, 0);
  ASSERT_TRUE(a && b && c && d && wide);
  ASSERT_NE(a->schedule, nullptr);
  ASSERT_NE(c->schedule, nullptr);
  EXPECT_EQ(a->schedule, b->schedule);
  EXPECT_EQ(c->schedule, d->schedule);
  EXPECT_NE(a->schedule, c->schedule);
  EXPECT_EQ(wide->schedule, nullptr);  // the 32-bit path walks the table
  EXPECT_EQ(poly_schedule_count(), before + 2);
  // 44100 -> 48000: 160 outputs a period, rows of 32 taps.
  EXPECT_EQ(a->schedule->up, 160);
  EXPECT_EQ(a->schedule->down, 147);
  EXPECT_EQ(a->schedule->offset[160], a->schedule->offset[0] + 147);

  // The converter's reported bytes count the schedule it uses.
  auto reported = [](const NewResamplerState* s) {
    ZirResamplerInfo info{};
    info.struct_size = sizeof info;
    EXPECT_EQ(s->ops->describe(s, &info), 0);
    return info.allocated_bytes;
  };
  const uint64_t long_period_bytes = reported(a);
  const std::size_t long_schedule = a->schedule->bytes;
  ASSERT_EQ(RES_resample_config(a, 8000, 16000), 0);
  EXPECT_EQ(a->schedule, c->schedule);
  EXPECT_EQ(long_period_bytes - reported(a), long_schedule - c->schedule->bytes);
  EXPECT_EQ(poly_schedule_count(), before + 2);  // b keeps the 44100 -> 48000 one
  RES_new_resampler_free(b);
  EXPECT_EQ(poly_schedule_count(), before + 1);
  ASSERT_EQ(RES_resample_config(a, 44100, 48000), 0);
  EXPECT_EQ(poly_schedule_count(), before + 2);
  ASSERT_EQ(RES_resample_config(a, 44100, 48000), 0);  // the same table again
  EXPECT_EQ(poly_schedule_count(), before + 2);
  RES_new_resample_flush(a);
  EXPECT_NE(a->schedule, nullptr);
  for (NewResamplerState* s : {a, c, d, wide}) {
    RES_new_resampler_free(s);
  }
  EXPECT_EQ(poly_schedule_count(), before);
}

}  // namespace
