// SPDX-License-Identifier: MIT
// Per-period schedule of the linear-interpolation converter.
//
// Output n of a stream lies at X_n = phase + n * in_rate in units of
// 1/out_rate of an input period after some input frame, so with
// g = gcd(in_rate, out_rate) the pair (input advance, phase X_n mod out_rate)
// repeats exactly every L = out_rate / g outputs, over which the input moves
// by M = in_rate / g frames. The schedule lists, for S = R * L consecutive
// outputs (R periods, so that a pass is long enough for the vector loops),
// each output's input frame offset and its two weights, followed by a copy of
// the first kPad entries so that a vector step may run past the end. The
// loops then only gather and multiply-add; a pass that reaches S starts
// again at entry 0 with the frame base moved by R * M.
#ifndef MULO_RES_LINEAR_LINEAR_SCHEDULE_H
#define MULO_RES_LINEAR_LINEAR_SCHEDULE_H

#include <cstddef>
#include <cstdint>

#include "core/res_cpu.h"
#include "core/res_form_sets.h"
#include "linear/linear_arith.h"

namespace res {
namespace linear {

// Longest period (outputs) that gets a schedule; longer ones (odd rate
// pairs such as 44100 -> 44099) keep the frame-by-frame loop.
constexpr int32_t kMaxPeriod = 1024;
// Shortest pass: periods are repeated up to this many outputs.
constexpr int32_t kMinPass = 64;
// Entries after the pass that repeat its start (offsets moved by R * M).
constexpr int32_t kPad = 8;

struct LinearSchedule;

// Writes `count` output frames; output n takes entry j = j0 + n (passes
// wrap at S) and reads input frames base + off[j] and the one after it, of
// the `frames` input frames at `in`.
using LinearRunFn = void (*)(const LinearSchedule& sc, const void* in, void* out, int32_t j0,
                             int32_t base, int32_t count, int32_t frames);

struct LinearSchedule {
  // The values the schedule was built for; any other state takes the
  // frame-by-frame loop.
  int32_t in_rate;
  int32_t out_rate;
  int32_t recip;
  int32_t bit_width;
  int32_t channels;
  int32_t gcd;           // g = gcd(in_rate, out_rate); every phase is a multiple of it
  int32_t period;        // L
  int32_t inv_step;      // (M^-1 mod L): entry of the phase r is (r / g) * inv_step mod L
  int32_t pass;          // S = R * L entries
  int32_t pass_advance;  // R * M input frames per pass
  KernelForm form;       // instruction set the loops were bound for
  LinearRunFn run;       // null: no schedule
  // Entry arrays of pass + kPad values each.
  int32_t* off;    // input frame of the older value, from the pass start
  int32_t* w_new;  // recip * phase
  int32_t* w_old;  // recip * (out_rate - phase)
  // Vector weights (SSE2 and AVX2 forms, 16-bit samples, one or two channels): per
  // entry and channel, four int32 words to multiply with a word that holds
  // the older value in its lower and the newer one in its upper half (see
  // linear_sched_avx2.cpp). Null for the other loops.
  int32_t* lanes;
  // AVX2 window loads (when the frames of a step lie close enough together):
  // per entry, the dword permutation that takes the values of the step that
  // starts there out of one 256-bit load at its first older frame. Null
  // otherwise (the loops gather).
  uint8_t* window;
  // Mono window loads per group of 4 outputs (two loads a step) instead of
  // one load per step of 8: for pairs whose 8 outputs spread too far.
  int32_t window_split;
  void* block;  // the one allocation behind the arrays
  std::size_t bytes;
};

// Builds (or rebuilds, when any value changed) the schedule for these
// values; on a period above kMaxPeriod, a weight that does not fit the
// loops or a failed allocation the schedule is left empty (run null).
void schedule_update(LinearSchedule& sc, KernelForm form, int32_t in_rate, int32_t out_rate,
                     int32_t recip, int32_t bit_width, int32_t channels);
void schedule_free(LinearSchedule& sc);

// The scalar loop for these values (every bit width and channel count).
LinearRunFn scalar_run(int32_t bit_width, int32_t channels);

// The run selector of a vector form whose loops take 16-bit samples of one
// channel (kMono) or two (kStereo): null for any other value.
template <LinearRunFn kMono, LinearRunFn kStereo>
LinearRunFn run_16bit(int32_t bit_width, int32_t channels) {
  if (bit_width != 16) {
    return nullptr;
  }
  return channels == 1 ? kMono : channels == 2 ? kStereo : nullptr;
}

// What one kernel form gives the schedule (src/linear/linear_sched_<form>.cpp,
// registered per form through core/res_form_sets.h).
struct LinearFormSet {
  // The form's loop for these values, or null when it has none.
  LinearRunFn (*run)(int32_t bit_width, int32_t channels);
  // The loop reads the pmaddwd weights (sc.lanes).
  bool madd_lanes;
  // Fills sc.window for the loop's window loads; null when the loop has none.
  void (*fill_window)(LinearSchedule& sc);
};

// Weight words per entry and channel of the pmaddwd loops (SSE2, AVX2).
constexpr int32_t kMaddLaneWords = 4;
// Largest weight those loops split into 16-bit halves.
constexpr int32_t kMaddMaxWeight = 0x7FFF7FFF;
// Fills sc.lanes (kMaddLaneWords * (pass + kPad) * channels words) from the
// entries' weights (see linear_sched_avx2.cpp for their use).
void fill_madd_lanes(LinearSchedule& sc);

// Window loads: mono takes the 16 values from the first older one, for a step
// of 8 outputs (or each group of 4, split) whose older values lie within 14
// of it; stereo takes 8 frames, for a group of 4 outputs within 6 frames.
// Permutation bytes per entry.
constexpr int32_t kAvx2MonoWindow = 16;
constexpr int32_t kAvx2MonoSpread = 14;
constexpr int32_t kAvx2StereoWindow = 8;
constexpr int32_t kAvx2StereoSpread = 6;
constexpr int32_t kAvx2WindowBytes = 16;
// The AVX2 set's fill_window fills sc.window (kAvx2WindowBytes * (pass +
// kPad) bytes) from the entries.

// Outputs of entries j .. j + count - 1 the scalar way, without wrapping
// (the vector loops' tails stay within the pad); returns the next output.
template <int32_t kChannels, typename Sample>
inline Sample* schedule_frames(const LinearSchedule& sc, const Sample* in, Sample* out, int32_t j,
                               int32_t base, int32_t count) {
  const int32_t ch = kChannels > 0 ? kChannels : sc.channels;
  for (int32_t e = j; e < j + count; ++e) {
    const Sample* prev = in + static_cast<std::ptrdiff_t>(base + sc.off[e]) * ch;
    const Sample* cur = prev + ch;
    for (int32_t c = 0; c < ch; ++c) {
      out[c] = lerp_value<Sample>(prev[c], cur[c], sc.w_old[e], sc.w_new[e]);
    }
    out += ch;
  }
  return out;
}

}  // namespace linear

MULO_RES_DECLARE_FORM_SETS(linear::LinearFormSet)

}  // namespace res

#endif
