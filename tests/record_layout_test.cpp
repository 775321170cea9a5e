// SPDX-License-Identifier: MIT
// The byte layout of the two engine-level records, which existing callers
// read by place: every field's offset and each record's size, for 8-byte
// pointers (x86-64, AArch64) and for 4-byte pointers (ARMv7-A). A change of
// the shared head, of either record or of the padding between their fields
// moves one of these numbers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "mulo_res_ratio.h"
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
          RES_PLACE(Resampler2xState, hist_len, 24, 24),
          RES_PLACE(Resampler2xState, hist_count, 28, 28),
          RES_PLACE(Resampler2xState, work_buf, 48, 44),
          RES_PLACE(Resampler2xState, write_pos, 56, 48),
          RES_PLACE(Resampler2xState, use_linear, 116, 80),
          RES_PLACE(Resampler2xState, engine_kind, 120, 84),
          RES_PLACE(Resampler2xState, linear_src, 128, 88),
          RES_PLACE(Resampler2xState, kernel_form, 136, 92),
          RES_PLACE(Resampler2xState, ops, 144, 96),
          RES_PLACE(Resampler2xState, grid_offset, 152, 100),
          RES_PLACE(Resampler2xState, block, 160, 104),
          RES_PLACE(Resampler2xState, stage, 168, 108),
      },
      sizeof(Resampler2xState), 176, 112);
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

// A created integer-ratio record read by the polyphase record's places:
// hist_len and hist_count where taps and hist_count stand, the buffer where
// work_buf and write_pos stand, every other byte of the lead and room zero.
TEST(RecordLayout, RatioRecordFillsThePolyphasePlaces) {
  struct Case {
    int32_t in, out, mode, channels, hist_len;
  };
  for (const Case& c : {Case{48000, 8000, 6, 2, 24}, Case{8000, 16000, 1, 1, 16},
                        Case{16000, 8000, 2, 2, 16}, Case{8000, 8000, 0, 1, 0}}) {
    Resampler2xState* s = RES_resampler2x_create(c.in, c.out, c.mode, c.channels);
    ASSERT_NE(s, nullptr);
    unsigned char bytes[sizeof(NewResamplerState)];
    std::memcpy(bytes, s, sizeof bytes);
    auto word = [&](std::size_t at) {
      int32_t v;
      std::memcpy(&v, bytes + at, sizeof v);
      return v;
    };
    auto ptr = [&](std::size_t at) {
      int16_t* v;
      std::memcpy(&v, bytes + at, sizeof v);
      return v;
    };
    const int32_t hist_count = c.hist_len * c.channels * 2;
    EXPECT_EQ(word(offsetof(NewResamplerState, taps)), c.hist_len) << c.mode;
    EXPECT_EQ(word(offsetof(NewResamplerState, hist_count)), hist_count) << c.mode;
    int16_t* work = ptr(offsetof(NewResamplerState, work_buf));
    EXPECT_NE(work, nullptr);
    EXPECT_EQ(ptr(offsetof(NewResamplerState, write_pos)), work + hist_count) << c.mode;
    for (std::size_t at = 0; at < RES_ROOM_END; ++at) {
      const bool in_lead = at < offsetof(NewResamplerState, in_rate);
      const bool in_room = at >= RES_ROOM_BEGIN;
      const bool in_named = (at >= offsetof(NewResamplerState, taps) &&
                             at < offsetof(NewResamplerState, hist_count) + sizeof(int32_t)) ||
                            (at >= offsetof(NewResamplerState, work_buf) &&
                             at < offsetof(NewResamplerState, write_pos) + sizeof(int16_t*));
      if ((in_lead || in_room) && !in_named) {
        EXPECT_EQ(bytes[at], 0) << "byte " << at << ", mode " << c.mode;
      }
    }
    RES_resampler2x_free(s);
  }
}

}  // namespace
