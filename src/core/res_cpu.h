// SPDX-License-Identifier: MIT
// Kernel forms (instruction sets) and their selection.
//
// Every hot kernel has a plain scalar form, the reference, and forms for
// SSE2, AVX2 (x86-64) and NEON (ARMv7-A) that give exactly its values. A
// converter takes the best form the CPU offers when it is created and keeps
// it for its whole life.
#ifndef MULO_RES_CORE_CPU_H
#define MULO_RES_CORE_CPU_H

#include <cstdint>

namespace res {

enum KernelForm : int32_t {
  kFormScalar = 0,
  kFormSse2 = 1,
  kFormAvx2 = 2,
  kFormNeon = 3,
  kFormCount = 4,
};

// True when this build has the form and the CPU can run it.
bool form_available(KernelForm form);
// The form a converter created now takes: the forced one if the test hook set
// one, else the best available.
KernelForm select_kernel_form();
const char* form_name(KernelForm form);

namespace testing {
// Makes converters created from now on take `form` (which must be available);
// kFormCount restores automatic selection. Not exported; for the tests only.
void force_kernel_form(KernelForm form);
}  // namespace testing

}  // namespace res

#endif
