// SPDX-License-Identifier: MIT
#include "whole_signal.h"

#include <algorithm>
#include <cmath>

namespace mulo_py {

int64_t aligned_frames(int64_t in_frames, int32_t in_rate, int32_t out_rate) {
  // Adding in_rate, half of the doubled divisor, makes the truncating division round halves up: 1
  // frame from 16000 to 8000 Hz gives (16000 + 16000) / 32000 = 1.
  return (2 * in_frames * out_rate + in_rate) / (2 * static_cast<int64_t>(in_rate));
}

int32_t default_block(const Converter& c) {
  const int32_t g = c.granularity();
  const int32_t block = std::min<int32_t>(c.in_rate() / 100, RES_MAX_BLOCK_FRAMES);
  // Rounds down to whole granules but never below one: 441 frames with a granularity of 160 give
  // 320.
  return std::max(block / g, 1) * g;
}

std::vector<int16_t> convert_whole(Converter& c, const int16_t* in, std::size_t frames,
                                   bool aligned) {
  const std::size_t ch = static_cast<std::size_t>(c.channels());
  const std::size_t block = static_cast<std::size_t>(default_block(c));
  const ZirResamplerInfo ri = c.info();
  const double latency = static_cast<double>(ri.delay_num) / ri.delay_den;
  std::vector<int16_t> out;
  // Only a capacity estimate, with two blocks to spare; the vector still grows if more comes out.
  out.reserve((static_cast<std::size_t>(
                   aligned_frames(static_cast<int64_t>(frames), c.in_rate(), c.out_rate())) +
               2 * block) *
              ch);
  for (std::size_t at = 0; at < frames; at += block) {
    c.feed(in + at * ch, std::min(block, frames - at), &out);
  }
  c.flush(&out);
  if (!aligned) return out;

  // Counted in output frames, like target, because both are compared with out.size() / ch.
  const std::size_t drop = static_cast<std::size_t>(std::llround(latency));
  const std::size_t target = static_cast<std::size_t>(
      aligned_frames(static_cast<int64_t>(frames), c.in_rate(), c.out_rate()));
  // Silence until the delayed end of the input has come out; a converter
  // that stops producing output is an error rather than an endless loop.
  const std::size_t max_flush =
      static_cast<std::size_t>(std::ceil((latency + 2.0) * c.in_rate() / c.out_rate())) + 4 * block;
  // Input frames of silence so far. With a latency of 48, 48000 to 16000 Hz and blocks of 480,
  // max_flush is 150 + 1920 = 2070, so the error comes after five blocks.
  std::size_t fed = 0;
  while (out.size() / ch < drop + target) {
    if (fed >= max_flush) {
      // Zero while the delay is still coming out, as the unsigned subtraction would wrap.
      const std::size_t have = out.size() / ch > drop ? out.size() / ch - drop : 0;
      throw LibraryError(RES_ERR_PROCESS_FAIL,
                         "the converter stopped producing output after " + std::to_string(have) +
                             " of " + std::to_string(target) + " frames",
                         false);
    }
    c.feed_silence(block, &out);
    fed += block;
  }
  // The loop left at least drop + target frames, so the erase stays in range and the resize only
  // cuts.
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(drop * ch));
  out.resize(target * ch);
  return out;
}

}  // namespace mulo_py
