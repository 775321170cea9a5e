// SPDX-License-Identifier: MIT
#include "core/res_cpu.h"

#include <atomic>

// The build's instruction-set facts (cmake/isa.cmake).
#if !defined(MULO_RES_HAVE_SSE2) || !defined(MULO_RES_HAVE_AVX2) || !defined(MULO_RES_HAVE_NEON)
#error "MULO_RES_HAVE_SSE2, _AVX2 and _NEON come from cmake/isa.cmake"
#endif

namespace res {
namespace {

// Picks the kernel form for a new converter: a forced form held in this process-wide atomic wins,
// otherwise the best form that the build contains and the CPU can run. kFormCount is no real form
// and means nothing is forced.
std::atomic<int32_t> g_forced{kFormCount};

KernelForm best_form() {
  // Worked out once, on the first unforced selection, then reused. AVX2 is asked before SSE2
  // because a CPU with AVX2 passes both tests.
  static const KernelForm best = form_available(kFormAvx2)   ? kFormAvx2
                                 : form_available(kFormSse2) ? kFormSse2
                                 : form_available(kFormNeon) ? kFormNeon
                                                             : kFormScalar;
  return best;
}

}  // namespace

bool form_available(KernelForm form) {
  switch (form) {
    case kFormScalar:
      return true;
    case kFormSse2:
#if MULO_RES_HAVE_SSE2
      return __builtin_cpu_supports("sse2");
#else
      return false;
#endif
    case kFormAvx2:
#if MULO_RES_HAVE_AVX2
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case kFormNeon:
      // ARMv7-A units are built with NEON and AArch64 always has it: the
      // build's fact is the CPU's.
      return MULO_RES_HAVE_NEON != 0;
    // kFormCount and unknown values land here.
    default:
      return false;
  }
}

KernelForm select_kernel_form() {
  const int32_t forced = g_forced.load(std::memory_order_relaxed);
  // A forced form is returned without a form_available check, so whoever forces it must check
  // first.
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
// Relaxed order is enough, as no other data is published with this value.
void force_kernel_form(KernelForm form) { g_forced.store(form, std::memory_order_relaxed); }
}  // namespace testing

}  // namespace res
