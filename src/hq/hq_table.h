// SPDX-License-Identifier: MIT
// Polyphase rows of the high-quality engine for one reduced ratio L/M and one
// quality, computed at create time from the dense prototype with integer
// arithmetic only (so every platform gets the same rows), and shared between
// every converter of the same ratio and quality.
//
// Row p (0 <= p < L) holds the coefficients of the outputs whose position
// falls p/L of an input frame after an input frame. Entry m of a row weighs
// the m-th frame of the window x[i - taps + 1 .. i] that ends at the newest
// input frame i the output needs. Coefficients are Q(14 + lo_bits): with one
// part a row is `taps` int16 values (Q14); with two parts the row is followed
// by as many low parts, coefficient = hi * 2^lo_bits + lo.
//
// Every row sums to exactly one (2^(14 + lo_bits)), and for each part the sum
// of the magnitudes of a row stays at most 65535, so 32768 times it fits in a
// signed 32-bit word: a dot product of any 16-bit input with one part never
// overflows, in any order of summation. Also sum|hi| + sum|lo| / 2^lo_bits
// stays at most 65534, so the rounding of hq_walk.h fits 32 bits as well.
#ifndef MULO_RES_HQ_TABLE_H
#define MULO_RES_HQ_TABLE_H

#include <cstddef>
#include <cstdint>

namespace res {

enum HqQuality : int32_t {
  kHqMedium = 1,
  kHqHigh = 2,
};

struct HqTable {
  int32_t quality;
  int32_t up;          // L
  int32_t down;        // M
  int32_t taps;        // coefficients per part of a row, a multiple of 8
  int32_t delay_in;    // input frames from an output's position to its window centre
  int32_t parts;       // 1 or 2
  int32_t lo_bits;     // 0 with one part
  int32_t row_stride;  // int16 values per row: taps * parts
  // With two parts, the high part of every row is zero outside taps
  // [hi_first, hi_end) (multiples of 8): a form may leave those taps out of
  // the high dot product. 0 and taps when the high part spans the row.
  int32_t hi_first;
  int32_t hi_end;
  int16_t* rows;      // up * row_stride values
  std::size_t bytes;  // everything this table allocated
  int32_t refs;
  HqTable* next;
};

// Largest reduced up factor and table the engine accepts.
constexpr int32_t kHqMaxUp = 4096;
constexpr std::size_t kHqMaxTableBytes = 2u << 20;

// Shape of the table of L/M at a quality, without building it: taps, parts,
// delay and its size in bytes. Returns false when L or the size is above the
// limits.
bool hq_table_shape(int32_t up, int32_t down, int32_t quality, HqTable* shape);

// The shared table of L/M at the quality (taking one reference), or nullptr
// when it is refused (limits) or memory runs out; *no_memory tells which.
// The list of shared tables has a lock of its own (core/res_shared_cache.h),
// held only inside these two.
const HqTable* hq_table_acquire(int32_t up, int32_t down, int32_t quality, bool* no_memory);
void hq_table_release(const HqTable* table);

// Builds a table outside the shared list; free with hq_table_destroy.
// nullptr when refused, with *no_memory set when memory ran out.
HqTable* hq_table_build(int32_t up, int32_t down, int32_t quality, bool* no_memory);
void hq_table_destroy(HqTable* table);

}  // namespace res

#endif
