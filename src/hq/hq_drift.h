// SPDX-License-Identifier: MIT
// Ratio adjustment of the high-quality engine (clock-drift compensation).
//
// An adjustment of e = ppb * 10^-9 makes the step M / (L (1 + e)) input
// frames. In units of 1 / (L 2^32) of a frame that is M 2^32 10^9 / D with
// D = 10^9 + ppb: the converter keeps its whole part (step_int, step_frac)
// and the remainder step_rem / D, and carries the position's own remainder
// pos_rem / D, so the position after n outputs is exact to below one unit
// for any n. The position never jumps: a new adjustment only changes the
// step from the next output on.
//
// Off the table's grid (sub != 0, or any adjustment) an output takes its
// coefficients from a finer table of k L rows (k >= 1, so that rows lie at
// most 1 / 256 (HIGH) or 1 / 128 (MEDIUM) of a lower-rate period apart).
// Rows are interpolated, not taken whole: the row at or before the position
// alone would leave a timing error whose noise, for a tone near the
// passband's edge, sits near -56 dB at MEDIUM even with 448 rows a period,
// and the rows that would keep it below the level's rejection do not fit
// the level's memory.
// The kernel's support is |t| < W' = W M / min(L, M) input frames around
// the point delay_in frames behind the position; when delay_in >= W' every
// position from row 0 up to the next frame's row 0 needs only the table's
// window, and the fine rows use it. Otherwise (`late`) the fine window ends
// one input frame after the table's window and positions past the last
// row wait for that frame. Row r is
// followed by a one-part difference row d_r = (row_{r+1} - row_r) / 2^d_shift
// (rounded, magnitudes summing to at most 65535 like every part). With the
// fine position r + w (w = w32 / 2^32) an output is
//   v = hi + (lo >> lo_bits) + floor(dot(x, d_r) * w32 / 2^(32 + lo_bits - d_shift))
//   out = sat16(floor((v + 2^13) / 2^14))
// where hi, lo and dot(x, d_r) are exact 32-bit dot products: every form
// gives the same values.
//
// Two-part fine rows are laid out as the nominal ones (hq_table.h): the high
// part is zero outside taps [hi_first, hi_end), the tail taps living in the
// low part alone, at one low-part bit more than the nominal rows' (see
// hq_fine_fill). The difference rows are zero outside taps
// [d_first, d_end): the differences left out (those of the outer blocks,
// where the kernel hardly moves from row to row) sum in every row to at
// most 2^-16 of the unit gain, so that they move no output by more than
// half a step of the 16-bit output before its rounding, for any input. A
// form may leave out the zero taps of both; the scalar form keeps the full
// sums.
#ifndef MULO_RES_HQ_DRIFT_H
#define MULO_RES_HQ_DRIFT_H

#include <cstddef>
#include <cstdint>

#include "hq/hq_engine.h"
#include "hq/hq_table.h"

namespace res {

struct HqFine {
  int32_t quality;
  int32_t up, down;  // the nominal table's L and M (the sharing key)
  int32_t k;         // fine rows per nominal row
  int32_t late;      // 1: positions past the last row need the next frame
  int32_t taps;      // window frames (late: newest one frame after the nominal window's)
  int32_t parts;     // parts of a row (1 or 2)
  int32_t lo_bits;
  int32_t d_shift;
  int32_t row_stride;  // taps * (parts + 1): the parts, then the difference row
  // Taps outside which the high parts and the difference rows are zero
  // (multiples of 8; 0 and taps where they span the row).
  int32_t hi_first, hi_end;
  int32_t d_first, d_end;
  int16_t* rows;  // k * up rows
  std::size_t bytes;
  int32_t refs;
  HqFine* next;
};

constexpr int64_t kHqPpbDen = 1000000000;

// Fine rows per nominal row of a table.
int32_t hq_fine_k(const HqTable& t);
// Fills the rows of f (shape fields set, rows allocated) from the nominal
// table's prototype: false when no lo_bits keeps the bounds.
bool hq_fine_fill(const HqTable& nominal, HqFine* f);

// The shared fine table of a nominal table (one reference), nullptr when
// memory runs out. The list has a lock of its own (core/res_shared_cache.h),
// held only inside these two.
const HqFine* hq_fine_acquire(const HqTable& nominal);
void hq_fine_release(const HqFine* f);

// The step of L / M at ppb: whole frames, units and remainder over 10^9 + ppb.
struct HqStep {
  int64_t step_int;
  uint64_t step_frac;
  uint64_t step_rem;
  uint64_t step_den;
};
HqStep hq_adjusted_step(int32_t up, int32_t down, int32_t ppb);

// Sets the adjustment (|ppb| <= 10^7 checked by the caller); returns 0.
int32_t hq_set_adjust(HqConverter* s, int32_t ppb);

// Output frames per input frame in force, reduced.
void hq_ratio_in_force(const HqConverter* s, int64_t* num, int64_t* den);

// The walk of the drift forms is needed (off the grid or adjusted).
inline bool hq_off_grid(const HqConverter* s) {
  return s->adjust_ppb != 0 || (s->pos_frac & 0xFFFFFFFFu) != 0;
}

}  // namespace res

#endif
