// SPDX-License-Identifier: MIT
// Preloaded by the interposition test: exports two of the library's own
// entry points that the library also calls internally. Each counts its calls
// and fails; a library whose internal calls go through the symbol table
// would reach them.
#include <stddef.h>
#include <stdint.h>

__attribute__((visibility("default"))) int interposer_calls = 0;

__attribute__((visibility("default"))) void* res_create(int32_t in_rate, int32_t out_rate,
                                                        int32_t channels) {
  (void)in_rate;
  (void)out_rate;
  (void)channels;
  ++interposer_calls;
  return NULL;
}

__attribute__((visibility("default"))) void* zir_resample_create(int32_t in_rate, int32_t out_rate,
                                                                 int32_t channels) {
  (void)in_rate;
  (void)out_rate;
  (void)channels;
  ++interposer_calls;
  return NULL;
}
