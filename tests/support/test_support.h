// SPDX-License-Identifier: MIT
// Helpers shared by the tests.
#ifndef MULO_RES_TEST_SUPPORT_H
#define MULO_RES_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/res_cpu.h"
#include "core/res_engine.h"

namespace res_test {

// Captures everything written to standard error between construction and text().
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // Stops capturing (if still running) and returns what was written.
  std::string text();

 private:
  int saved_fd_ = -1;
  int file_fd_ = -1;
  std::string text_;
  bool done_ = false;
};

// Makes converters created while it lives take the given kernel form
// (instruction set); restores automatic selection when it ends.
class KernelFormGuard {
 public:
  explicit KernelFormGuard(int32_t form);
  ~KernelFormGuard();
  KernelFormGuard(const KernelFormGuard&) = delete;
  KernelFormGuard& operator=(const KernelFormGuard&) = delete;
};

// The vector kernel forms of the list (res_cpu.h) this build and CPU offer, each
// to be compared with the scalar form.
std::vector<res::KernelForm> simd_forms();

// Whether libmulo_RES_ext.so is mapped into the process right now (the
// check loads nothing).
bool ext_library_mapped();

// Input for comparing kernel forms: kind 0 random full range, 1 a full-scale
// square of half-period `period` (overshoots the filters), 2 random extremes
// (drives the sums to their limits).
std::vector<int16_t> form_test_input(int kind, std::size_t count, uint32_t seed,
                                     std::size_t period);

// Deterministic pseudo-random int16 values (full range).
std::vector<int16_t> random_samples(std::size_t count, uint32_t seed);

// A zero-filled converter record of `bytes` (at least a res::ResRecordHead)
// that carries `ops` as its operations table, as every engine's create sets
// it: the one way the tests build a record by hand. Free it with std::free
// (or through ops->free).
void* zeroed_record(std::size_t bytes, const res::ResEngineOps* ops);

}  // namespace res_test

#endif
