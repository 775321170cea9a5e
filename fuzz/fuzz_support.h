// SPDX-License-Identifier: MIT
// Helpers shared by the fuzz targets.
#ifndef MULO_RES_FUZZ_SUPPORT_H
#define MULO_RES_FUZZ_SUPPORT_H

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// A failed check names its place (visible when a finding is replayed) and aborts.
inline void check_at(bool ok, const char* file, int line) {
  if (!ok) {
    std::fprintf(stderr, "%s:%d: check failed\n", file, line);
    std::abort();
  }
}

// Mostly one of the listed values, so that inputs get far; once in
// `one_in` picks any int32.
template <std::size_t N>
int32_t pick_listed(FuzzedDataProvider& fdp, const int32_t (&values)[N], int one_in) {
  if (fdp.ConsumeIntegralInRange<int>(0, one_in - 1) == 0) {
    return fdp.ConsumeIntegral<int32_t>();
  }
  return values[fdp.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
}

}  // namespace fuzz

#define check(ok) ::fuzz::check_at((ok), __FILE__, __LINE__)

#endif
