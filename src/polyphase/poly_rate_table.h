// SPDX-License-Identifier: MIT
// Rate-pair tables of the polyphase engine and the rule that picks a row for
// a requested pair.
//
// The good table is constant and carries built-in coefficient tables. The mid
// table is process-wide and writable: its phase-step tables are built in, its
// coefficient tables come from the external library (poly_ext_lib) and stay
// empty until a creation finds that library.
#ifndef MULO_RES_POLYPHASE_RATE_TABLE_H
#define MULO_RES_POLYPHASE_RATE_TABLE_H

#include <cstdint>

namespace res {

// One row of either table.
struct RateTableEntry {
  int32_t in_rate;   // input rate the row is written for (Hz)
  int32_t out_rate;  // output rate (Hz)
  int32_t kind;      // 2 in every row; not read
  int32_t taps;      // coefficients per polyphase row (16 or 8)
  const uint32_t* nextphasetab;
  const int16_t* filttab;  // L rows of `taps`; empty in a mid row until the library is found
};

constexpr int kGoodRowCount = 21;
constexpr int kMidRowCount = 16;
constexpr int kMidTableCount = 10;

extern const RateTableEntry g_res_good_rate_table[kGoodRowCount];
extern RateTableEntry g_res_mid_rate_table[kMidRowCount];

// The ten mid coefficient arrays, in lookup order: the symbol name the
// external library exports, the exported pointer variable that keeps it, and
// the phase-step table of its ratio. A mid row filters with the array whose
// phase-step table it steps through: that is the whole mapping of rows to
// arrays.
struct MidTableSymbol {
  const char* name;
  const int16_t** slot;
  const uint32_t* steps;
};
extern const MidTableSymbol g_res_mid_symbols[kMidTableCount];

// Copies every mid pointer variable into the filttab of each mid row that
// steps through its phase-step table.
void copy_mid_pointers_to_rows();

// Values (int16_t) the mid rows read from array `symbol` of
// g_res_mid_symbols: L rows of `taps` each.
int32_t mid_symbol_value_count(int symbol);

// Row for (in_rate, out_rate): the first good row that matches the exact,
// halved or quartered pair, else (only when mid_usable) the first mid row
// that does. A matching mid row whose coefficient table the library did not
// supply gives no row. nullptr when there is none. Changes nothing.
const RateTableEntry* RES_ra_init_resampler_rat(int32_t in_rate, int32_t out_rate, bool mid_usable);

// True for a row of the mid table (its coefficients belong to the external library).
bool is_mid_row(const RateTableEntry* row);

}  // namespace res

#endif
