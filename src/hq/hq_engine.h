// SPDX-License-Identifier: MIT
// The high-quality engine: linear-phase polyphase conversion between any two
// integer rates of 8000..192000 Hz whose reduced ratio has a table within the
// limits, 1 to 8 interleaved channels, blocks of any length up to 2048 frames.
//
// Position arithmetic. The stream position of the next output is kept as an
// input frame index relative to the block being converted (`pos_int`) and a
// fraction `pos_frac` in units of 1 / (L * 2^32) of an input frame:
//   phase  = pos_frac >> 32             (the row, 0 <= phase < L)
//   sub    = pos_frac & 0xFFFFFFFF      (position between row phase and the next)
// Each output advances the position by step = M / L input frames, held as
// step_int whole frames plus step_frac units. At the nominal ratio
// step_frac = (M mod L) * 2^32, so sub stays 0 and every output lands exactly
// on a row. The ratio adjustment (hq_drift.h) scales the ratio by (1 + e)
// with |e| up to 1% at a resolution of 10^-9: a step of the same form (the
// unit is at most 2^-32 / L of a frame, far below 10^-9 of the step M / L),
// advanced by the same integer additions, whose outputs take their
// coefficients between rows phase and phase + 1 by sub. The bounds below read
// step and sub in general.
#ifndef MULO_RES_HQ_ENGINE_H
#define MULO_RES_HQ_ENGINE_H

#include <cstddef>
#include <cstdint>

#include "core/res_engine.h"
#include "core/res_form_sets.h"
#include "hq/hq_table.h"

namespace res {

struct HqConverter;
// Converts the block staged in the channel buffers: every output whose
// newest input frame is in the block. Returns the outputs written.
using HqBlockFn = int32_t (*)(HqConverter* s, int32_t in_frames, int16_t* out);

// engine_kind of a high-quality record (its operations table is at head.ops).
constexpr int32_t kEngineHq = 2;

struct HqConverter {
  ResRecordHead head;  // rates, channels, kernel form, operations table
  int32_t quality;
  const HqTable* table;  // shared; nullptr for equal rates (a copy)
  HqBlockFn block;
  int32_t hist;    // frames of history kept per channel: taps - 1
  int32_t stride;  // int16 values per channel buffer: hist + 2048
  int16_t* buf;    // channels buffers, planar
  int64_t pos_int;
  uint64_t pos_frac;
  int64_t step_int;
  uint64_t step_frac;
  uint64_t unit;  // L * 2^32: pos_frac units per input frame
  std::size_t bytes;
  // Ratio adjustment (hq_drift.h). The step is step_int frames plus
  // step_frac + step_rem / step_den units (step_rem 0 at the nominal ratio)
  // and the position carries pos_rem / step_den units below pos_frac.
  const struct HqFine* fine;  // rows for positions between the table's rows
  HqBlockFn drift_block;
  int16_t* alloc;   // the channel buffers' allocation (buf points into it)
  int32_t copying;  // equal rates at the nominal ratio: a plain copy
  int32_t started;  // a frame went in since create or reset
  int32_t adjust_ppb;
  // 1 while a public call works on this converter (hq_ops.cpp): calls on
  // one converter from several threads wait for each other. It fills the
  // padding before step_rem, so the record keeps its size.
  int32_t busy;  // read and written only with atomic operations
  uint64_t step_rem;
  uint64_t step_den;
  uint64_t pos_rem;
};
// The guard costs no space.
static_assert(alignof(uint64_t) < 8 ||
                  offsetof(HqConverter, step_rem) == offsetof(HqConverter, busy) + sizeof(int32_t),
              "busy sits in the padding after adjust_ppb");

// Why a create failed.
enum class HqStatus : int32_t {
  kOk = 0,
  kBadRate,      // a rate outside 8000..192000
  kBadPair,      // the reduced ratio needs more phases or a larger table than accepted
  kBadChannels,  // channels outside 1..8
  kBadQuality,   // not kHqMedium or kHqHigh
  kNoMemory,
};

constexpr int32_t kHqMinRate = 8000;
constexpr int32_t kHqMaxRate = 192000;
constexpr int32_t kHqMaxChannels = 8;
constexpr int32_t kHqMaxBlock = 2048;

// Facts of a converter.
struct HqFacts {
  const char* engine;  // "high-quality"
  char filter[96];     // one line
  int32_t taps;        // coefficients per output and channel (per part)
  int32_t up, down;    // L, M
  int64_t delay_num;   // group delay in output frames, exact: delay_num / delay_den
  int64_t delay_den;
  int32_t block_multiple;
  int32_t max_block;
  std::size_t bytes;  // the converter's own memory plus its (shared) table
};

// Why a converter of these arguments would be refused, without making one
// (kOk when only memory could still fail).
HqStatus hq_check(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality);

// Create and free take the shared tables' own lock (hq_table.h, hq_drift.h)
// and never the library's mutex; reset, process and the bounds touch only the
// converter and read its tables.
HqConverter* hq_create(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality,
                       HqStatus* status);
void hq_free(HqConverter* s);
void hq_reset(HqConverter* s);
// in_frames 0..2048 frames of channels interleaved values; out has room for
// hq_output_count(s, in_frames) frames. Returns the frames written.
int32_t hq_process(HqConverter* s, const int16_t* in, int32_t in_frames, int16_t* out);
// Exactly the frames the next process call with in_frames frames writes.
int32_t hq_output_count(const HqConverter* s, int32_t in_frames);
// The fewest input frames whose conversion writes at least out_frames frames
// from the present state (may exceed one block).
int64_t hq_min_input(const HqConverter* s, uint32_t out_frames);
void hq_describe(const HqConverter* s, HqFacts* facts);

// The block functions of one kernel form (registered per form through
// core/res_form_sets.h), indexed by the table's parts - 1 (1 or 2). The drift
// functions convert positions between rows (hq_drift.h).
struct HqBlockSet {
  HqBlockFn block[2];
  HqBlockFn drift[2];
};
MULO_RES_DECLARE_FORM_SETS(HqBlockSet)

}  // namespace res

#endif
