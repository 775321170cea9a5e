// SPDX-License-Identifier: MIT
// The byte layout of the two engine-level records, which existing callers
// read by place: every field's offset and each record's size, for 8-byte
// pointers (x86-64, AArch64) and for 4-byte pointers (ARMv7-A). A change of
// the shared head, of either record or of the padding between their fields
// moves one of these numbers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "polyphase/poly_record.h"
#include "ratio/ratio_state.h"

namespace {

struct Place {
  const char* field;
  std::size_t offset;
  std::size_t lp64;   // 8-byte pointers
  std::size_t ilp32;  // 4-byte pointers
};

std::size_t expected(std::size_t lp64, std::size_t ilp32) {
  return sizeof(void*) == 8 ? lp64 : ilp32;
}

// Every place of a record, then its size.
void expect_layout(std::initializer_list<Place> places, std::size_t size, std::size_t size_lp64,
                   std::size_t size_ilp32) {
  for (const Place& p : places) {
    EXPECT_EQ(p.offset, expected(p.lp64, p.ilp32)) << p.field;
  }
  EXPECT_EQ(size, expected(size_lp64, size_ilp32)) << "size";
}

#define RES_PLACE(R, f, lp64, ilp32) \
  Place { #f, offsetof(R, f), lp64, ilp32 }

TEST(RecordLayout, PolyphaseRecordKeepsEveryPlace) {
  ASSERT_TRUE(sizeof(void*) == 8 || sizeof(void*) == 4);
  expect_layout(
      {
          RES_PLACE(NewResamplerState, up_factor, 0, 0),
          RES_PLACE(NewResamplerState, down_factor, 4, 4),
          RES_PLACE(NewResamplerState, in_rate, 8, 8),
          RES_PLACE(NewResamplerState, out_rate, 12, 12),
          RES_PLACE(NewResamplerState, mode, 16, 16),
          RES_PLACE(NewResamplerState, channels, 20, 20),
          RES_PLACE(NewResamplerState, taps, 24, 24),
          RES_PLACE(NewResamplerState, hist_count, 28, 28),
          RES_PLACE(NewResamplerState, phase, 32, 32),
          RES_PLACE(NewResamplerState, in_pos, 36, 36),
          RES_PLACE(NewResamplerState, bit_width, 40, 40),
          RES_PLACE(NewResamplerState, work_buf, 48, 44),
          RES_PLACE(NewResamplerState, write_pos, 56, 48),
          RES_PLACE(NewResamplerState, wide_buf, 64, 52),
          RES_PLACE(NewResamplerState, wide_write_pos, 72, 56),
          RES_PLACE(NewResamplerState, mirror_row, 80, 60),
          RES_PLACE(NewResamplerState, phase_row, 88, 64),
          RES_PLACE(NewResamplerState, filttab, 96, 68),
          RES_PLACE(NewResamplerState, nextphasetab, 104, 72),
          RES_PLACE(NewResamplerState, wide_out, 112, 76),
          RES_PLACE(NewResamplerState, use_linear, 116, 80),
          RES_PLACE(NewResamplerState, engine_kind, 120, 84),
          RES_PLACE(NewResamplerState, linear_src, 128, 88),
          RES_PLACE(NewResamplerState, kernel_form, 136, 92),
          RES_PLACE(NewResamplerState, ops, 144, 96),
          RES_PLACE(NewResamplerState, block16, 152, 100),
          RES_PLACE(NewResamplerState, ext_ref, 160, 104),
          RES_PLACE(NewResamplerState, deleg_channels, 164, 108),
          RES_PLACE(NewResamplerState, deleg_bit_width, 168, 112),
          RES_PLACE(NewResamplerState, deleg_wide_out, 172, 116),
          RES_PLACE(NewResamplerState, deleg_buf, 176, 120),
          RES_PLACE(NewResamplerState, steps_follow_rule, 184, 124),
          RES_PLACE(NewResamplerState, schedule, 192, 128),
      },
      sizeof(NewResamplerState), 200, 132);
}

TEST(RecordLayout, RatioRecordKeepsEveryPlace) {
  expect_layout(
      {
          RES_PLACE(Resampler2xState, in_rate, 8, 8),
          RES_PLACE(Resampler2xState, out_rate, 12, 12),
          RES_PLACE(Resampler2xState, mode, 16, 16),
          RES_PLACE(Resampler2xState, channels, 20, 20),
          RES_PLACE(Resampler2xState, use_linear, 116, 80),
          RES_PLACE(Resampler2xState, engine_kind, 120, 84),
          RES_PLACE(Resampler2xState, linear_src, 128, 88),
          RES_PLACE(Resampler2xState, kernel_form, 136, 92),
          RES_PLACE(Resampler2xState, ops, 144, 96),
          RES_PLACE(Resampler2xState, hist_len, 152, 100),
          RES_PLACE(Resampler2xState, hist_count, 156, 104),
          RES_PLACE(Resampler2xState, grid_offset, 160, 108),
          RES_PLACE(Resampler2xState, work_buf, 168, 112),
          RES_PLACE(Resampler2xState, write_pos, 176, 116),
          RES_PLACE(Resampler2xState, block, 184, 120),
          RES_PLACE(Resampler2xState, stage, 192, 124),
      },
      sizeof(Resampler2xState), 200, 128);
  // Every integer-ratio record is allocated and reported at the polyphase
  // record's size.
  EXPECT_EQ(res::kRatioRecordBytes, sizeof(NewResamplerState));
}

// The head the public layer reads through: the same places in both records,
// with the engine's own lead and room between them.
TEST(RecordLayout, SharedHeadPlaces) {
  expect_layout(
      {
          RES_PLACE(res::ResRecordHead, lead, 0, 0),
          RES_PLACE(res::ResRecordHead, in_rate, 8, 8),
          RES_PLACE(res::ResRecordHead, out_rate, 12, 12),
          RES_PLACE(res::ResRecordHead, mode, 16, 16),
          RES_PLACE(res::ResRecordHead, channels, 20, 20),
          RES_PLACE(res::ResRecordHead, room, 24, 24),
          RES_PLACE(res::ResRecordHead, use_linear, 116, 80),
          RES_PLACE(res::ResRecordHead, engine_kind, 120, 84),
          RES_PLACE(res::ResRecordHead, linear_src, 128, 88),
          RES_PLACE(res::ResRecordHead, kernel_form, 136, 92),
          RES_PLACE(res::ResRecordHead, ops, 144, 96),
      },
      sizeof(res::ResRecordHead), 152, 100);
  EXPECT_EQ(res::kEngineRoomBytes, expected(92, 56));
}

#undef RES_PLACE

}  // namespace
