// SPDX-License-Identifier: MIT
// The two shapes every integer-ratio filter kernel takes, in their plain
// scalar form, and the block frame all kernels share.
//
// An interpolator by P keeps N frames of history and makes P outputs per input
// frame, output k from phase k (N taps) over the N frames that precede the
// input frame. A decimator by D runs one N-tap filter over the window that
// starts D frames further for every output. Both read a contiguous work buffer
// (history followed by the block), so every window is a plain run of frames.
//
// The scalar form here is the reference that every other form must match bit
// for bit.
#ifndef MULO_RES_RATIO_KERNEL_CORE_H
#define MULO_RES_RATIO_KERNEL_CORE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/res_bounded_mem.h"
#include "core/res_diag.h"
#include "core/res_fixed.h"
#include "ratio/ratio_engine.h"
#include "ratio/ratio_state.h"

namespace res {

// Scalar dot product of N taps over one channel of interleaved frames
// (C values per frame). The products are exact int16 x int16 and the sum is a
// 32-bit word; with the engine's coefficient sets it never overflows, so any
// summation order gives the same value.
template <int N, int C>
inline uint32_t dot_taps(const int16_t* x, const int16_t* h) {
  uint32_t acc = 0;
  for (int j = 0; j < N; ++j) {
    acc += mul16(h[j], x[j * C]);
  }
  return acc;
}

// Interpolation by P: for every input frame i, outputs P*i .. P*i+P-1 from the
// window of work frames i .. i+N-1 (the N frames before input frame i).
template <int P, int N, int C>
inline int32_t interpolate_block(const int16_t* work, int32_t in_frames, const int16_t* coef,
                                 int16_t* out) {
  for (int32_t i = 0; i < in_frames; ++i) {
    const int16_t* win = work + i * C;
    int16_t* o = out + i * P * C;
    for (int k = 0; k < P; ++k) {
      for (int c = 0; c < C; ++c) {
        o[k * C + c] = round_q15_sat16(dot_taps<N, C>(win + c, coef + k * N));
      }
    }
  }
  return in_frames * P;
}

// Decimation by D: output m from the window of work frames D*m .. D*m+N-1.
template <int D, int N, int C>
inline int32_t decimate_block(const int16_t* work, int32_t in_frames, const int16_t* coef,
                              int16_t* out) {
  const int32_t outs = in_frames / D;
  for (int32_t m = 0; m < outs; ++m) {
    const int16_t* win = work + m * D * C;
    for (int c = 0; c < C; ++c) {
      out[m * C + c] = round_q15_sat16(dot_taps<N, C>(win + c, coef));
    }
  }
  return outs;
}

// The scalar block function of one mode and channel count.
template <int Mode, int C>
int32_t scalar_block(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  if constexpr (G::up) {
    return interpolate_block<G::factor, G::taps, C>(work, in_frames, G::coef, out);
  } else {
    return decimate_block<G::factor, G::taps, C>(work, in_frames, G::coef, out);
  }
}

// The frame around every filter kernel: copy the block behind the history and
// filter it, both with the converter's kernel form, then move the newest
// history to the front.
//
// Decimators keep one output grid over the whole stream: output m stands at
// stream sample D*m, and a block makes the outputs whose grid point falls
// inside it, so blocks of any length join without dropping or repeating
// samples. A mono decimator carries the grid position from block to block in
// grid_offset (the work frame where its next window starts); stereo
// decimators accept only whole output periods, so their grid position is
// always the start of the block.
template <int Mode, int C>
inline int32_t run_filter_kernel(Resampler2xState* s, const int16_t* in, int32_t in_samps,
                                 int16_t* out) {
  using G = RatioGeom<Mode>;
  if (!G::up && C == 2 && in_samps % G::factor != 0) {
    return 0;
  }
  const int32_t values = in_samps * C;
  int16_t* dst = s->write_pos;
  s->stage(dst, in, values);
  const RatioBlockFn filter = s->block;
  int32_t produced;
  int32_t next_offset = 0;
  if constexpr (G::up) {
    produced = filter(s->work_buf, in_samps, out);
  } else {
    // Windows start at work frames offset, offset + D, ... up to the last
    // frame of the block; the block functions count windows from their
    // first argument, D frames per output.
    const int32_t offset = s->grid_offset;
    const int32_t outs = offset < in_samps ? (in_samps - 1 - offset) / G::factor + 1 : 0;
    produced = filter(s->work_buf + offset * C, outs * G::factor, out);
    next_offset = offset + outs * G::factor - in_samps;
  }
  const std::size_t hist_bytes = static_cast<std::size_t>(s->hist_count) * sizeof(int16_t);
  const int rc = mem_move_s(s->work_buf, hist_bytes, s->work_buf + values, hist_bytes);
  if (rc != 0) {
    diag(msg::kRatioKernel[Mode][C - 1], msg::kMemmoveFail, static_cast<unsigned>(rc));
    return 0;
  }
  if constexpr (!G::up) {
    s->grid_offset = next_offset;
  }
  return produced;
}

}  // namespace res

#endif
