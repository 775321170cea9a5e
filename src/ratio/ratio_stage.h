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
// that unit's instruction set only; the plain split and join below have
// internal linkage for the same reason. A unit may pass vector forms of them.
#ifndef MULO_RES_RATIO_STAGE_H
#define MULO_RES_RATIO_STAGE_H

#include <cstdint>

#include "ratio/ratio_engine.h"

namespace res {

// Splits `frames` interleaved frames into a left and a right buffer.
using SplitFn = void (*)(const int16_t* src, int32_t frames, int16_t* l, int16_t* r);
// Interleaves `frames` values of each channel into dst.
using JoinFn = void (*)(const int16_t* l, const int16_t* r, int32_t frames, int16_t* dst);

namespace {

inline void split_frames(const int16_t* src, int32_t frames, int16_t* l, int16_t* r) {
  for (int32_t f = 0; f < frames; ++f) {
    l[f] = src[2 * f];
    r[f] = src[2 * f + 1];
  }
}

inline void join_frames(const int16_t* l, const int16_t* r, int32_t frames, int16_t* dst) {
  for (int32_t f = 0; f < frames; ++f) {
    dst[2 * f] = l[f];
    dst[2 * f + 1] = r[f];
  }
}

}  // namespace

// Chunk: input frames per chunk, whole output periods for a decimator.
template <int Mode, RatioBlockFn Mono,
          int32_t Chunk = RatioGeom<Mode>::up ? 256 : 256 - 256 % RatioGeom<Mode>::factor,
          SplitFn Split = split_frames, JoinFn Join = join_frames>
int32_t staged_stereo_block(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  static_assert(G::up || Chunk % G::factor == 0, "a decimator's chunk holds whole periods");
  constexpr int32_t kWindow = G::stored_taps;
  constexpr int32_t kChunkOuts = G::up ? Chunk * G::factor : Chunk / G::factor;
  alignas(32) int16_t chan[2][Chunk + kWindow];
  alignas(32) int16_t res[2][kChunkOuts];
  int32_t produced = 0;
  for (int32_t f0 = 0; f0 < in_frames; f0 += Chunk) {
    const int32_t n = in_frames - f0 < Chunk ? in_frames - f0 : Chunk;
    // The windows of these n frames read n + kWindow - 1 frames from f0.
    Split(work + 2 * f0, n + kWindow - 1, chan[0], chan[1]);
    const int32_t outs = Mono(chan[0], n, res[0]);
    Mono(chan[1], n, res[1]);
    Join(res[0], res[1], outs, out + 2 * produced);
    produced += outs;
  }
  return produced;
}

}  // namespace res

#endif
