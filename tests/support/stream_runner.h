// SPDX-License-Identifier: MIT
// The tests' one stream runner: a converter of any engine, reached through
// any of its calls, fed block after block, its output collected.
#ifndef MULO_RES_TEST_STREAM_RUNNER_H
#define MULO_RES_TEST_STREAM_RUNNER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace res_test {

// Guard value written behind every output buffer; it must stay untouched.
template <typename T>
constexpr T kRunnerGuard = static_cast<T>(0x5A5A5A5A);

// Why a run stopped early; kOk when every block went through.
enum class RunStop { kOk, kNoBound, kRefused, kAboveBound, kGuardWritten };

// Feeds the blocks (frames each) of interleaved `src` one after another.
// For a block of n frames, room(n) says how many output frames its buffer
// holds (negative: no room can be given, the run stops); process(in, n, out)
// converts it and returns the frames written or a negative code (the run
// stops). Every result is appended to *results when given, every frame
// written to `out`; a result above the room, or a write into the guard values
// behind the buffer, stops the run as well. With an offset, every block is
// copied to `offset` values past the start of a buffer of its own and the
// output buffer starts as far past its allocation (unaligned buffers).
template <typename T, typename Room, typename Process>
RunStop run_stream(const T* src, const std::vector<int32_t>& blocks, int32_t channels, Room room,
                   Process process, std::vector<T>& out, std::vector<int32_t>* results = nullptr,
                   std::size_t offset = 0) {
  constexpr std::size_t kGuardValues = 32;
  const std::size_t ch = static_cast<std::size_t>(channels);
  std::size_t pos = 0;
  std::vector<T> buf;
  std::vector<T> moved;
  for (int32_t n : blocks) {
    const int32_t frames = room(n);
    if (frames < 0) {
      return RunStop::kNoBound;
    }
    const T* in = src + pos * ch;
    if (offset != 0) {
      moved.assign(offset, T{});
      moved.insert(moved.end(), in, in + static_cast<std::size_t>(n) * ch);
      in = moved.data() + offset;
    }
    buf.assign(offset + static_cast<std::size_t>(frames) * ch + kGuardValues, kRunnerGuard<T>);
    T* const dst = buf.data() + offset;
    const int32_t got = process(in, n, dst);
    if (results != nullptr) {
      results->push_back(got);
    }
    if (got < 0) {
      return RunStop::kRefused;
    }
    if (got > frames) {
      return RunStop::kAboveBound;
    }
    for (std::size_t i = offset + static_cast<std::size_t>(frames) * ch; i < buf.size(); ++i) {
      if (buf[i] != kRunnerGuard<T>) {
        return RunStop::kGuardWritten;
      }
    }
    out.insert(out.end(), dst, dst + static_cast<std::ptrdiff_t>(got * ch));
    pos += static_cast<std::size_t>(n);
  }
  return RunStop::kOk;
}

}  // namespace res_test

#endif
