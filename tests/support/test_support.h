// Helpers shared by the tests.
#ifndef MULO_RES_TEST_SUPPORT_H
#define MULO_RES_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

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

// Deterministic pseudo-random int16 values (full range).
std::vector<int16_t> random_samples(std::size_t count, uint32_t seed);

}  // namespace res_test

#endif
