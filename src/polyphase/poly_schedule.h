// SPDX-License-Identifier: MIT
// The per-period schedule of a polyphase rate table, shared by every converter
// that filters with the same table, and the loop that the vector forms run
// over it.
//
// For a table whose phase steps go to (phase + M) mod L, the L outputs of one
// period (from phase 0 on) always take the same rows and stand at the same
// input offsets from the period start, M frames apart from one period to the
// next. The schedule lists them in output order: output k has phase
// (k * M) mod L, stands offset[k] frames after the period start and filters
// the 2 * T frames of its window (the T past frames, oldest first, then the T
// future frames) with one joined row: the phase row reversed, then the mirror
// row. So each output is one plain dot product over consecutive frames, with
// no reversal and no phase step to decode, and its sum is the walk's (32-bit
// sums wrap modulo 2^32, so the order of the products does not matter).
//
// Built at create and at reconfiguration with integers only, and shared
// through a list with a lock of its own (core/res_shared_cache.h).
#ifndef MULO_RES_POLYPHASE_SCHEDULE_H
#define MULO_RES_POLYPHASE_SCHEDULE_H

#include <cstddef>
#include <cstdint>

#include "polyphase/poly_record.h"

namespace res {

// Entries past the L of a period, continuing into the next one, so that a
// group of up to kScheduleMaxGroup outputs that starts in a period reads its
// entries in a row.
constexpr int32_t kScheduleMaxGroup = 16;
constexpr int32_t kScheduleExtra = kScheduleMaxGroup - 1;

struct PolySchedule {
  const int16_t* filttab;  // the table it was built from
  const uint32_t* steps;
  int32_t up;    // L
  int32_t down;  // M
  int32_t taps;  // T
  // Entry i (0 <= i < L + kScheduleExtra) is output i mod L of period i / L:
  // rows + i * 2 * T is its joined row, offset[i] its first future frame
  // counted from the start of period 0 (pointer-sized: it indexes buffers).
  const int16_t* rows;
  const std::ptrdiff_t* offset;
  const int32_t* mirror;     // mirror row of output k (k < L)
  const int32_t* output_of;  // output of the period at phase p (p < L)
  std::size_t bytes;         // everything this schedule allocated
  int32_t refs;
  PolySchedule* next;
};

// The shared schedule of the state's table (taking one reference), or nullptr
// when none applies: the state runs the 32-bit path, its steps do not follow
// the rule, a period does not advance M frames, or memory ran out.
const PolySchedule* poly_schedule_acquire(const NewResamplerState* s);
// Gives back one reference (nullptr is ignored); the last frees it.
void poly_schedule_release(const PolySchedule* sc);

namespace testing {
// Schedules alive, and the bytes they hold.
int32_t poly_schedule_count();
std::size_t poly_schedule_bytes();
}  // namespace testing

// Address `values` int16 values after x, by integer arithmetic: the start of
// a period, from which a group indexes its outputs' windows, may lie outside
// the buffer; only those windows, which lie inside, are read through it.
inline const int16_t* value_address(const int16_t* x, std::ptrdiff_t values) {
  return reinterpret_cast<const int16_t*>(reinterpret_cast<std::uintptr_t>(x) +
                                          static_cast<std::uintptr_t>(values) * sizeof(int16_t));
}

// Whole groups of G outputs of the state's schedule, from the state's next
// output on, while the last output of a group stands before the end of the
// block: group(q, i, first) (q a std::ptrdiff_t) makes the G outputs of entries i .. i + G - 1 of
// the period that starts at frame q (q may lie before the buffer; every
// output of the group stands at or after the state's next output), stored
// from output index `first`. Positions are frames of the work buffer. Leaves
// phase, in_pos and both rows where the walk takes over and returns the
// outputs made; returns 0 and changes nothing when the state has no schedule,
// is told to read every step from its table (steps_follow_rule 0), or its
// rows are not those of the schedule.
template <int T, int C, int G, typename Group>
inline int32_t poly_schedule_run(NewResamplerState* s, int32_t in_frames, Group& group) {
  static_assert(G >= 1 && G <= kScheduleMaxGroup, "group larger than the schedule's extra entries");
  const PolySchedule* const sc = s->schedule;
  if (sc == nullptr || s->steps_follow_rule == 0) {
    return 0;
  }
  const int32_t up = sc->up;
  const int32_t phase = s->phase;
  if (phase < 0 || phase >= up) {
    return 0;
  }
  int32_t i = sc->output_of[phase];
  const int16_t* const filttab = s->filttab;
  if (s->phase_row != filttab + phase * T || s->mirror_row != filttab + sc->mirror[i] * T) {
    return 0;
  }
  const int32_t base = s->hist_count - (T - 1) * C;  // values; a whole number of frames
  const int32_t end = (base + in_frames * C) / C;
  const std::ptrdiff_t* const offset = sc->offset;
  std::ptrdiff_t q = (base + s->in_pos) / C - offset[i];
  int32_t produced = 0;
  while (q + offset[i + G - 1] < end) {
    group(q, i, produced);
    produced += G;
    i += G;
    while (i >= up) {
      i -= up;
      q += sc->down;
    }
  }
  if (produced != 0) {
    const int32_t next = static_cast<int32_t>(static_cast<int64_t>(i) * sc->down % up);
    s->phase = next;
    s->phase_row = filttab + next * T;
    s->mirror_row = filttab + sc->mirror[i] * T;
    s->in_pos = static_cast<int32_t>((q + offset[i]) * C - base);
  }
  return produced;
}

}  // namespace res

#endif
