// SPDX-License-Identifier: MIT
#include "support/test_support.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/res_cpu.h"

namespace res_test {

// Redirects the descriptor itself, so writes that bypass stdio are caught too. The flush first
// sends text already buffered to the old target.
StderrCapture::StderrCapture() {
  std::fflush(stderr);
  char path[] = "/tmp/mulo_res_stderr_XXXXXX";
  file_fd_ = mkstemp(path);
  if (file_fd_ < 0) {
    std::abort();
  }
  unlink(path);
  saved_fd_ = dup(STDERR_FILENO);
  dup2(file_fd_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() { text(); }

// The first call ends the capture and restores stderr; later calls return the stored text, so the
// destructor can call it again without harm.
std::string StderrCapture::text() {
  if (!done_) {
    done_ = true;
    std::fflush(stderr);
    dup2(saved_fd_, STDERR_FILENO);
    close(saved_fd_);
    // The duplicated descriptor shares this file offset, which the writes left at the end.
    lseek(file_fd_, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(file_fd_, buf, sizeof buf)) > 0) {
      text_.append(buf, static_cast<std::size_t>(n));
    }
    close(file_fd_);
  }
  return text_;
}

KernelFormGuard::KernelFormGuard(int32_t form) {
  res::testing::force_kernel_form(static_cast<res::KernelForm>(form));
}

// Passes kFormCount whatever was forced before, so an inner guard does not bring back the form of
// an outer one.
KernelFormGuard::~KernelFormGuard() { res::testing::force_kernel_form(res::kFormCount); }

bool ext_library_mapped() {
  // RTLD_NOLOAD gives a handle only if the library is already loaded; that handle adds a
  // reference, which dlclose drops.
  void* h = dlopen("libmulo_RES_ext.so", RTLD_LAZY | RTLD_NOLOAD);
  if (h == nullptr) {
    return false;
  }
  dlclose(h);
  return true;
}

std::vector<int16_t> form_test_input(int kind, std::size_t count, uint32_t seed,
                                     std::size_t period) {
  std::vector<int16_t> v = random_samples(count, seed);
  for (std::size_t i = 0; i < count; ++i) {
    if (kind == 1) {
      // With period 7, samples 0 to 6 are 32767 and 7 to 13 are -32768; period must not be 0 here.
      v[i] = ((i / period) % 2) ? int16_t{-32768} : int16_t{32767};
    } else if (kind == 2) {
      v[i] = (v[i] & 1) ? int16_t{-32768} : int16_t{32767};
    }
  }
  return v;
}

std::vector<int16_t> random_samples(std::size_t count, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  std::vector<int16_t> v(count);
  for (auto& x : v) {
    x = static_cast<int16_t>(dist(gen));
  }
  return v;
}

std::vector<res::KernelForm> simd_forms() {
  std::vector<res::KernelForm> forms;
  for (int32_t f = res::kFormScalar + 1; f < res::kFormCount; ++f) {
    if (res::form_available(static_cast<res::KernelForm>(f))) {
      forms.push_back(static_cast<res::KernelForm>(f));
    }
  }
  return forms;
}

// The record comes from calloc, so its owner releases it with free. Apart from the ops pointer,
// every byte is zero.
void* zeroed_record(std::size_t bytes, const res::ResEngineOps* ops) {
  if (bytes < sizeof(res::ResRecordHead)) {
    return nullptr;
  }
  void* record = std::calloc(1, bytes);
  if (record != nullptr) {
    std::memcpy(static_cast<unsigned char*>(record) + offsetof(res::ResRecordHead, ops), &ops,
                sizeof ops);
  }
  return record;
}

}  // namespace res_test
