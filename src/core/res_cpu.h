// SPDX-License-Identifier: MIT
// Kernel forms (instruction sets) and their selection.
//
// Every hot kernel has a plain scalar form, the reference, and forms for
// SSE2, AVX2 (x86-64) and NEON (ARMv7-A, AArch64) that give exactly its
// values. A converter takes the best form the CPU offers when it is created
// and keeps it for its whole life; each engine resolves the form to its own
// block set through core/res_form_sets.h.
#ifndef MULO_RES_CORE_CPU_H
#define MULO_RES_CORE_CPU_H

#include <cstdint>

// The forms, listed once: X(arg, enumerator, name, build fact, CPU check),
// where arg is the list's second argument, passed through to every row. The
// build fact (cmake/isa.cmake) says whether this build compiles the form's
// units; the CPU check is read only when the fact holds. Forms of one
// architecture stand from the narrowest to the widest: the last available one
// is the best. A new form is one row here plus one unit per engine.
#define MULO_RES_KERNEL_FORMS(X, arg)                                     \
  X(arg, kFormScalar, "scalar", 1, true)                                  \
  X(arg, kFormSse2, "sse2", MULO_RES_HAVE_SSE2, MULO_RES_X86_CPU("sse2")) \
  X(arg, kFormAvx2, "avx2", MULO_RES_HAVE_AVX2, MULO_RES_X86_CPU("avx2")) \
  /* ARMv7-A units are built with NEON and AArch64 always has it: the */  \
  /* build's fact is the CPU's. */                                        \
  X(arg, kFormNeon, "neon", MULO_RES_HAVE_NEON, true)

#if defined(__x86_64__) || defined(__i386__)
#define MULO_RES_X86_CPU(feature) __builtin_cpu_supports(feature)
#else
#define MULO_RES_X86_CPU(feature) false
#endif

namespace res {

#define MULO_RES_FORM_ENUMERATOR(arg, id, name, fact, check) id,
enum KernelForm : int32_t { MULO_RES_KERNEL_FORMS(MULO_RES_FORM_ENUMERATOR, _) kFormCount };
#undef MULO_RES_FORM_ENUMERATOR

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
