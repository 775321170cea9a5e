// SPDX-License-Identifier: MIT
#include "core/res_cpu.h"

#include <atomic>

// The build's instruction-set facts (cmake/isa.cmake).
#if !defined(MULO_RES_HAVE_SSE2) || !defined(MULO_RES_HAVE_AVX2) || !defined(MULO_RES_HAVE_NEON)
#error "MULO_RES_HAVE_SSE2, _AVX2 and _NEON come from cmake/isa.cmake"
#endif

namespace res {
namespace {

// kFormCount means nothing is forced, as it lies past every real form. Relaxed access is enough
// because no other data is published along with this value.
std::atomic<int32_t> g_forced{kFormCount};

KernelForm best_form() {
  // The static's initialiser runs once, even with concurrent first callers, so the CPU is probed
  // only on the first automatic choice.
  static const KernelForm best = [] {
    KernelForm found = kFormScalar;
    // There is no early exit, so a later available form replaces an earlier one: with scalar, sse2
    // and avx2 available, avx2 remains.
    for (int32_t f = kFormScalar; f < kFormCount; ++f) {
      if (form_available(static_cast<KernelForm>(f))) {
        found = static_cast<KernelForm>(f);
      }
    }
    return found;
  }();
  return best;
}

}  // namespace

bool form_available(KernelForm form) {
  switch (form) {
#define MULO_RES_FORM_AVAILABLE(arg, id, name, fact, check) \
  case id:                                                  \
    return (fact) && (check);
    MULO_RES_KERNEL_FORMS(MULO_RES_FORM_AVAILABLE, _)
#undef MULO_RES_FORM_AVAILABLE
    default:
      return false;
  }
}

KernelForm select_kernel_form() {
  const int32_t forced = g_forced.load(std::memory_order_relaxed);
  // Tested before the cached best form, so forcing and restoring still work after that has been
  // computed.
  if (forced != kFormCount) {
    return static_cast<KernelForm>(forced);
  }
  return best_form();
}

const char* form_name(KernelForm form) {
  switch (form) {
#define MULO_RES_FORM_NAME(arg, id, name, fact, check) \
  case id:                                             \
    return name;
    MULO_RES_KERNEL_FORMS(MULO_RES_FORM_NAME, _)
#undef MULO_RES_FORM_NAME
    default:
      // kFormCount has no row and ends here, so the result is never null.
      return "?";
  }
}

namespace testing {
void force_kernel_form(KernelForm form) { g_forced.store(form, std::memory_order_relaxed); }
}  // namespace testing

}  // namespace res
