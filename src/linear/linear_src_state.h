// SPDX-License-Identifier: MIT
// State record and reciprocal table of the linear-interpolation converter.
//
// Internal: the polyphase engine keeps a LinearSrcState* when it delegates a
// rate pair to this converter, and the tests read the fields directly.
#ifndef MULO_RES_LINEAR_LINEAR_SRC_STATE_H
#define MULO_RES_LINEAR_LINEAR_SRC_STATE_H

#include <cstdint>

#include "mulo_res_linear.h"

// One converter. Every field is an int32 and the order is fixed.
struct LinearSrcState {
  int32_t bit_width;       // 16: int16 samples; any other value: int32 sample words
  int32_t channels;        // values per interleaved frame, 1..10
  int32_t in_rate;         // added to phase_acc after every output frame
  int32_t cfg_in_rate;     // always equal to in_rate; divisor of the output bound
  int32_t out_rate;        // modulus of phase_acc
  int32_t phase_acc;       // next output position after the previous input frame, in 1/out_rate
  int32_t pending;         // never set here; reported by RES_linear_src_check_do_src
  int32_t reserved;        // zero
  int32_t recip;           // Q30 reciprocal of out_rate
  int32_t last_frame[10];  // last input frame of the previous block (16-bit samples sign-extended)
};

static_assert(sizeof(LinearSrcState) == 19 * sizeof(int32_t),
              "LinearSrcState holds int32 fields only");

namespace res {

// Largest channel count the record has room for.
constexpr int32_t kLinearMaxChannels = 10;
// Rates accepted by the converter: 1 .. kLinearMaxRate Hz.
constexpr int32_t kLinearMaxRate = 192000;

// Number of rates with a listed reciprocal.
constexpr int kLinearRecipCount = 12;
// The listed output rates, in the order of RES_linear_src_recip_tab.
extern const int32_t linear_src_recip_rates[kLinearRecipCount];
// Q30 reciprocal of each listed rate (close to 2^30 / rate).
extern const int32_t RES_linear_src_recip_tab[kLinearRecipCount];

// Q30 reciprocal used for an output rate in 1 .. kLinearMaxRate: the listed
// entry, or floor(2^30 / rate) for a rate that is not listed.
int32_t linear_src_recip_for_rate(int32_t out_rate);

// Phase and last frame back to zero, as after create.
void linear_src_reset(LinearSrcState* s);

namespace linear {
struct LinearSchedule;
}

// RES_linear_src_process_frame without the per-period schedule: the
// frame-by-frame loop the scheduled loops are checked against.
int32_t linear_src_process_unscheduled(LinearSrcState* s, const void* in, void* out,
                                       int32_t in_samps);
// The converter's schedule (run null when it has none).
const linear::LinearSchedule* linear_src_schedule(const LinearSrcState* s);
// Bytes the converter holds: its record and its schedule.
uint64_t linear_src_allocated_bytes(const LinearSrcState* s);

}  // namespace res

#endif
