// SPDX-License-Identifier: MIT
#include "core/res_bounded_mem.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace res {
namespace {

// Largest capacity accepted; larger values are taken for a wrapped negative size.
constexpr std::size_t kMaxCapacity = SIZE_MAX >> 1;

std::atomic<int> g_fail_after{-1};
std::atomic<int> g_fail_code{0};

// Returns the injected code when the failure injection fires for this call, else 0.
int injected_failure() {
  int after = g_fail_after.load(std::memory_order_relaxed);
  if (after < 0) {
    return 0;
  }
  while (after >= 0) {
    if (g_fail_after.compare_exchange_weak(after, after - 1, std::memory_order_relaxed)) {
      return after == 0 ? g_fail_code.load(std::memory_order_relaxed) : 0;
    }
  }
  return 0;
}

}  // namespace

int mem_move_s(void* dest, std::size_t dest_cap, const void* src, std::size_t count) {
  if (int code = injected_failure()) {
    return code;
  }
  if (dest == nullptr || dest_cap > kMaxCapacity) {
    return dest == nullptr ? kMemErrNull : kMemErrRange;
  }
  if (src == nullptr) {
    std::memset(dest, 0, dest_cap);
    return kMemErrNull;
  }
  if (count > dest_cap) {
    std::memset(dest, 0, dest_cap);
    return kMemErrRange;
  }
  if (count != 0) {
    std::memmove(dest, src, count);
  }
  return 0;
}

// The copy has the move's contract and result; overlapping areas are moved
// rather than refused, so an in-place call keeps its data.
int mem_copy_s(void* dest, std::size_t dest_cap, const void* src, std::size_t count) {
  return mem_move_s(dest, dest_cap, src, count);
}

int mem_set_s(void* dest, std::size_t dest_cap, int value, std::size_t count) {
  if (int code = injected_failure()) {
    return code;
  }
  if (dest == nullptr || dest_cap > kMaxCapacity) {
    return dest == nullptr ? kMemErrNull : kMemErrRange;
  }
  const std::size_t n = count > dest_cap ? dest_cap : count;
  if (n != 0) {
    std::memset(dest, value, n);
  }
  return count > dest_cap ? kMemErrRange : 0;
}

namespace testing {
void inject_mem_failure(int after, int code) {
  g_fail_code.store(code, std::memory_order_relaxed);
  g_fail_after.store(after, std::memory_order_relaxed);
}
}  // namespace testing

}  // namespace res
