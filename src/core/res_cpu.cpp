#include "core/res_cpu.h"

#include <atomic>

namespace res {
namespace {

std::atomic<int32_t> g_forced{kFormCount};

KernelForm best_form() {
#if defined(__x86_64__) || defined(__i386__)
  static const KernelForm best = __builtin_cpu_supports("avx2") ? kFormAvx2 : kFormSse2;
  return best;
#elif defined(__ARM_NEON) || defined(__aarch64__)
  return kFormNeon;
#else
  return kFormScalar;
#endif
}

}  // namespace

bool form_available(KernelForm form) {
  switch (form) {
    case kFormScalar:
      return true;
    case kFormSse2:
#if defined(__x86_64__) || defined(__i386__)
      return __builtin_cpu_supports("sse2");
#else
      return false;
#endif
    case kFormAvx2:
#if defined(__x86_64__) || defined(__i386__)
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case kFormNeon:
#if defined(__ARM_NEON)
      return true;
#else
      return false;
#endif
    default:
      return false;
  }
}

KernelForm select_kernel_form() {
  const int32_t forced = g_forced.load(std::memory_order_relaxed);
  if (forced != kFormCount) {
    return static_cast<KernelForm>(forced);
  }
  return best_form();
}

const char* form_name(KernelForm form) {
  switch (form) {
    case kFormScalar:
      return "scalar";
    case kFormSse2:
      return "sse2";
    case kFormAvx2:
      return "avx2";
    case kFormNeon:
      return "neon";
    default:
      return "?";
  }
}

namespace testing {
void force_kernel_form(KernelForm form) { g_forced.store(form, std::memory_order_relaxed); }
}  // namespace testing

}  // namespace res
