// SPDX-License-Identifier: MIT
// A whole signal through one fresh converter, with the block arithmetic of
// the command-line tool: blocks of 10 ms of input (rounded to the
// converter's block length), a short last block padded with silence; when
// aligned, the leading delay (rounded to whole frames) dropped and silence
// fed after the input until round(frames * out_rate / in_rate) frames have
// come out, halves rounded up.
#ifndef MULO_RES_PY_WHOLE_SIGNAL_H
#define MULO_RES_PY_WHOLE_SIGNAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter.h"

namespace mulo_py {

// round(in_frames * out_rate / in_rate), halves rounded up.
int64_t aligned_frames(int64_t in_frames, int32_t in_rate, int32_t out_rate);

// The tool's default block: 10 ms of input, at most 2048 frames, a multiple
// of the converter's block length.
int32_t default_block(const Converter& c);

// Converts `frames` interleaved frames; throws LibraryError.
std::vector<int16_t> convert_whole(Converter& c, const int16_t* in, std::size_t frames,
                                   bool aligned);

}  // namespace mulo_py

#endif
