// SPDX-License-Identifier: MIT
// The output bound every engine of the defined routes reports: a formula of
// the rates and the channel count in the record's shared header.
#ifndef MULO_RES_CORE_HEADER_BOUND_H
#define MULO_RES_CORE_HEADER_BOUND_H

#include <cstdint>

namespace res {

// floor(out_rate * (in_samps + channels - 1) / in_rate), plus 1 unless
// in_rate divides out_rate, in 32-bit unsigned arithmetic; refuses a count
// outside 0..2048 or odd on two channels with RES_ERR_INVALID_SAMPLES (and
// its diagnostic line), and a zero input rate with RES_ERR_PROCESS_FAIL.
// `state` is any converter record (res::ResRecordHead).
int32_t header_output_bound(const void* state, int32_t in_samps);

}  // namespace res

#endif
