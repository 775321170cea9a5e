// SPDX-License-Identifier: MIT
// The four polyphase kernels. Each stages the block behind the history,
// produces every output whose input is complete, and moves the newest
// history to the front of the buffer. Each returns the number of output
// frames, or 0 after a failed history move (reported on stderr).
#ifndef MULO_RES_POLYPHASE_KERNELS_H
#define MULO_RES_POLYPHASE_KERNELS_H

#include <cstdint>

#include "polyphase/poly_record.h"

namespace res {

// Channels 1, bit width 16, wide_out 0: int16 in, int16 out.
int32_t RES_resampler_mono_process16(NewResamplerState* s, const int16_t* in, int32_t in_samps,
                                     int16_t* out);
// Channels 2, bit width 16, wide_out 0: int16 in (interleaved or planar),
// int16 out interleaved.
int32_t RES_resampler_stereo_process16(NewResamplerState* s, const int16_t* in, int32_t in_samps,
                                       int16_t* out, bool interleaved);
// Channels 1 on the 32-bit path: int16 in (bit width 16 with wide_out) or
// int32 words (18, 20, 24), int32 out right-aligned in bit_width bits.
int32_t RES_resampler_mono_process24(NewResamplerState* s, const void* in, int32_t in_samps,
                                     int32_t* out);
// Channels 2 on the 32-bit path: input as the mono form (interleaved or
// planar), int32 out interleaved with a 24-bit result in bits 8-31.
int32_t RES_resampler_stereo_process24(NewResamplerState* s, const void* in, int32_t in_samps,
                                       int32_t* out, bool interleaved);

}  // namespace res

#endif
