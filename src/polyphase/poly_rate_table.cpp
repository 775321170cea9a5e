// SPDX-License-Identifier: MIT
#include "polyphase/poly_rate_table.h"

#include <numeric>

#include "mulo_res_polyphase_tables.h"

namespace res {

namespace {
// Maps a pair of sample rates to the phase-step table, coefficient table and tap count that the
// polyphase filter runs with. The good table is constant and complete, while the mid rows start
// without coefficients and cannot be picked until copy_mid_pointers_to_rows has filled them from
// the exported pointer variables. Rows and coefficient arrays are tied together by the address of
// their phase-step table. The lookup hands out pointers into the two tables themselves, and
// is_mid_row relies on that to tell where a row came from.
constexpr int32_t kRowKind = 2;
}  // namespace

// Searched in this order; several rows share one ratio's tables.
const RateTableEntry g_res_good_rate_table[kGoodRowCount] = {
    {8000, 12000, kRowKind, 16, RES_g_res_8_12_good_nextphasetab, RES_g_res_8_12_good_filttab},
    {8000, 16000, kRowKind, 16, RES_g_res_8_16_good_nextphasetab, RES_g_res_8_16_good_filttab},
    {8000, 24000, kRowKind, 16, RES_g_res_8_24_good_nextphasetab, RES_g_res_8_24_good_filttab},
    {8000, 32000, kRowKind, 16, RES_g_res_8_32_good_nextphasetab, RES_g_res_8_32_good_filttab},
    {8000, 48000, kRowKind, 16, RES_g_res_8_48_good_nextphasetab, RES_g_res_8_48_good_filttab},
    {11025, 22050, kRowKind, 16, RES_g_res_8_16_good_nextphasetab, RES_g_res_8_16_good_filttab},
    {11025, 44100, kRowKind, 16, RES_g_res_8_32_good_nextphasetab, RES_g_res_8_32_good_filttab},
    {12000, 16000, kRowKind, 16, RES_g_res_12_16_good_nextphasetab, RES_g_res_12_16_good_filttab},
    {12000, 24000, kRowKind, 16, RES_g_res_8_16_good_nextphasetab, RES_g_res_8_16_good_filttab},
    {12000, 32000, kRowKind, 16, RES_g_res_12_32_good_nextphasetab, RES_g_res_12_32_good_filttab},
    {12000, 48000, kRowKind, 16, RES_g_res_8_32_good_nextphasetab, RES_g_res_8_32_good_filttab},
    {16000, 24000, kRowKind, 16, RES_g_res_8_12_good_nextphasetab, RES_g_res_8_12_good_filttab},
    {16000, 32000, kRowKind, 16, RES_g_res_8_16_good_nextphasetab, RES_g_res_8_16_good_filttab},
    {16000, 48000, kRowKind, 16, RES_g_res_8_24_good_nextphasetab, RES_g_res_8_24_good_filttab},
    {22050, 44100, kRowKind, 16, RES_g_res_8_16_good_nextphasetab, RES_g_res_8_16_good_filttab},
    {24000, 32000, kRowKind, 16, RES_g_res_12_16_good_nextphasetab, RES_g_res_12_16_good_filttab},
    {24000, 48000, kRowKind, 16, RES_g_res_8_16_good_nextphasetab, RES_g_res_8_16_good_filttab},
    {32000, 44100, kRowKind, 16, RES_g_res_8_11_good_nextphasetab, RES_g_res_8_11_good_filttab},
    {32000, 48000, kRowKind, 16, RES_g_res_8_12_good_nextphasetab, RES_g_res_8_12_good_filttab},
    {44100, 48000, kRowKind, 16, RES_g_res_11_12_good_nextphasetab, RES_g_res_11_12_good_filttab},
    {48000, 48000, kRowKind, 8, RES_g_res_48_48_nextphasetab, RES_g_res_48_48_good_filttab},
};

// Coefficient tables filled in by copy_mid_pointers_to_rows().
RateTableEntry g_res_mid_rate_table[kMidRowCount] = {
    {8000, 11025, kRowKind, 8, RES_g_res_8_11_good_nextphasetab, nullptr},
    {16000, 22050, kRowKind, 8, RES_g_res_8_11_good_nextphasetab, nullptr},
    {8000, 22050, kRowKind, 8, RES_g_res_8_22_good_nextphasetab, nullptr},
    {16000, 44100, kRowKind, 8, RES_g_res_8_22_good_nextphasetab, nullptr},
    {8000, 44100, kRowKind, 8, RES_g_res_8_44_good_nextphasetab, nullptr},
    {11025, 12000, kRowKind, 8, RES_g_res_11_12_good_nextphasetab, nullptr},
    {22050, 24000, kRowKind, 8, RES_g_res_11_12_good_nextphasetab, nullptr},
    {11025, 16000, kRowKind, 8, RES_g_res_11_16_good_nextphasetab, nullptr},
    {22050, 32000, kRowKind, 8, RES_g_res_11_16_good_nextphasetab, nullptr},
    {11025, 24000, kRowKind, 8, RES_g_res_11_24_good_nextphasetab, nullptr},
    {22050, 48000, kRowKind, 8, RES_g_res_11_24_good_nextphasetab, nullptr},
    {11025, 32000, kRowKind, 8, RES_g_res_11_32_good_nextphasetab, nullptr},
    {11025, 48000, kRowKind, 8, RES_g_res_11_48_good_nextphasetab, nullptr},
    {12000, 22050, kRowKind, 8, RES_g_res_12_22_good_nextphasetab, nullptr},
    {24000, 44100, kRowKind, 8, RES_g_res_12_22_good_nextphasetab, nullptr},
    {12000, 44100, kRowKind, 8, RES_g_res_12_44_good_nextphasetab, nullptr},
};

// Each phase-step table appears once here, so it serves as a unique key for its array. The entries
// hold the address of the pointer variable, not its value, so the current pointer is read whenever
// the rows are filled. The position in this array is the index mid_symbol_value_count takes.
const MidTableSymbol g_res_mid_symbols[kMidTableCount] = {
    {"g_res_8_11_mid_filttab", &g_res_8_11_mid_filttab, RES_g_res_8_11_good_nextphasetab},
    {"g_res_8_22_mid_filttab", &g_res_8_22_mid_filttab, RES_g_res_8_22_good_nextphasetab},
    {"g_res_8_44_mid_filttab", &g_res_8_44_mid_filttab, RES_g_res_8_44_good_nextphasetab},
    {"g_res_11_12_mid_filttab", &g_res_11_12_mid_filttab, RES_g_res_11_12_good_nextphasetab},
    {"g_res_11_16_mid_filttab", &g_res_11_16_mid_filttab, RES_g_res_11_16_good_nextphasetab},
    {"g_res_11_24_mid_filttab", &g_res_11_24_mid_filttab, RES_g_res_11_24_good_nextphasetab},
    {"g_res_11_32_mid_filttab", &g_res_11_32_mid_filttab, RES_g_res_11_32_good_nextphasetab},
    {"g_res_11_48_mid_filttab", &g_res_11_48_mid_filttab, RES_g_res_11_48_good_nextphasetab},
    {"g_res_12_22_mid_filttab", &g_res_12_22_mid_filttab, RES_g_res_12_22_good_nextphasetab},
    {"g_res_12_44_mid_filttab", &g_res_12_44_mid_filttab, RES_g_res_12_44_good_nextphasetab},
};

// Takes a snapshot: a later change to a pointer variable reaches the rows only through another
// call. It writes the process-wide table without a lock of its own, so lookups must not run at the
// same time.
void copy_mid_pointers_to_rows() {
  for (RateTableEntry& row : g_res_mid_rate_table) {
    // Clearing first means a row keeps no pointer from an earlier call if no symbol matches it.
    row.filttab = nullptr;
    for (const MidTableSymbol& sym : g_res_mid_symbols) {
      // Several rows can share an array: 8000 -> 11025 and 16000 -> 22050 both step through the
      // 8_11 table, so both get g_res_8_11_mid_filttab. A null variable leaves its rows null.
      if (sym.steps == row.nextphasetab) {
        row.filttab = *sym.slot;
      }
    }
  }
}

// The symbol index is not checked and must lie in 0 to kMidTableCount - 1.
int32_t mid_symbol_value_count(int symbol) {
  // A row filters with L polyphase rows of `taps` coefficients, L being the
  // output side of the row's reduced ratio.
  int32_t needed = 0;
  for (const RateTableEntry& row : g_res_mid_rate_table) {
    if (row.nextphasetab == g_res_mid_symbols[symbol].steps) {
      // For 8000 -> 11025 the common divisor is 25, so L = 11025 / 25 = 441, and 8 taps need 441 *
      // 8 = 3528 values. The largest need among the rows sharing the array is kept.
      const int32_t l = row.out_rate / std::gcd(row.in_rate, row.out_rate);
      needed = l * row.taps > needed ? l * row.taps : needed;
    }
  }
  return needed;
}

namespace {

// Halving or quartering both rates leaves their ratio unchanged, so the same phase steps and
// coefficients apply: 96000 -> 192000 matches the row 24000 -> 48000. Both rates must scale by the
// same factor.
bool row_matches(const RateTableEntry& row, int32_t in_rate, int32_t out_rate) {
  return (row.in_rate == in_rate && row.out_rate == out_rate) ||
         (row.in_rate == in_rate / 2 && row.out_rate == out_rate / 2) ||
         (row.in_rate == in_rate / 4 && row.out_rate == out_rate / 4);
}

}  // namespace

const RateTableEntry* RES_ra_init_resampler_rat(int32_t in_rate, int32_t out_rate,
                                                bool mid_usable) {
  // The first match wins even if an exact row follows: 16000 -> 32000 stops at 8000 -> 16000
  // through the halved pair. Both rows name the same tables, but the returned row's rates can
  // differ from the requested ones, so callers must not take them as the converter's rates.
  for (const RateTableEntry& row : g_res_good_rate_table) {
    if (row_matches(row, in_rate, out_rate)) {
      return &row;
    }
  }
  if (!mid_usable) {
    return nullptr;
  }
  // Reached only by pairs with no good row. 32000 -> 44100 would match 8000 -> 11025 here when
  // quartered, but its 16-tap good row has already been returned.
  for (const RateTableEntry& row : g_res_mid_rate_table) {
    if (row_matches(row, in_rate, out_rate)) {
      // A library that lacks this row's array leaves it without
      // coefficients; such a row must never be filtered with.
      return row.filttab != nullptr ? &row : nullptr;
    }
  }
  return nullptr;
}

bool is_mid_row(const RateTableEntry* row) {
  for (const RateTableEntry& mid : g_res_mid_rate_table) {
    // Compares addresses, not contents, so a copy of a mid row is not recognised. A null pointer
    // gives false.
    if (row == &mid) {
      return true;
    }
  }
  return false;
}

}  // namespace res
