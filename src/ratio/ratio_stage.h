// SPDX-License-Identifier: MIT
// Stereo through a mono block function, one channel at a time.
//
// Some instruction sets handle interleaved stereo windows only with wasted
// lanes or extra shuffles; for them it is cheaper to split the frames a block
// reads into one buffer per channel, run the mono block function on each and
// interleave the results. The block is taken in chunks so that the channel
// buffers stay small enough for the stack. Values are those of the mono
// function on each channel, which are those of the scalar form.
//
// A unit instantiates this with a block function of its own (internal
// linkage), so each instantiation belongs to one unit and is compiled with
// that unit's instruction set only.
#ifndef MULO_RES_RATIO_STAGE_H
#define MULO_RES_RATIO_STAGE_H

#include <cstdint>

#include "ratio/ratio_engine.h"

namespace res {

template <int Mode, RatioBlockFn Mono>
int32_t staged_stereo_block(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  constexpr int32_t kWindow = G::stored_taps;
  // Input frames per chunk: whole output periods for a decimator.
  constexpr int32_t kChunk = G::up ? 256 : 256 - 256 % G::factor;
  constexpr int32_t kChunkOuts = G::up ? kChunk * G::factor : kChunk / G::factor;
  alignas(32) int16_t chan[2][kChunk + kWindow];
  alignas(32) int16_t res[2][kChunkOuts];
  int32_t produced = 0;
  for (int32_t f0 = 0; f0 < in_frames; f0 += kChunk) {
    const int32_t n = in_frames - f0 < kChunk ? in_frames - f0 : kChunk;
    // The windows of these n frames read n + kWindow - 1 frames from f0.
    const int16_t* src = work + 2 * f0;
    const int32_t frames = n + kWindow - 1;
    for (int32_t f = 0; f < frames; ++f) {
      chan[0][f] = src[2 * f];
      chan[1][f] = src[2 * f + 1];
    }
    const int32_t outs = Mono(chan[0], n, res[0]);
    Mono(chan[1], n, res[1]);
    int16_t* dst = out + 2 * produced;
    for (int32_t o = 0; o < outs; ++o) {
      dst[2 * o] = res[0][o];
      dst[2 * o + 1] = res[1][o];
    }
    produced += outs;
  }
  return produced;
}

}  // namespace res

#endif
