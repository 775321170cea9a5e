// SPDX-License-Identifier: MIT
// Runs with the interposer preloaded (LD_PRELOAD): the global lookup of
// res_create finds the interposer, yet the library's own calls (init ->
// res_create -> zir_resample_create) stay inside the library.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "mulo_res.h"
#include "mulo_res_vqe.h"

int main(void) {
  Dl_info where;
  void* global = dlsym(RTLD_DEFAULT, "res_create");
  const int* calls = (const int*)dlsym(RTLD_DEFAULT, "interposer_calls");
  if (global == NULL || calls == NULL || dladdr(global, &where) == 0 ||
      strstr(where.dli_fname, "interposer") == NULL) {
    fprintf(stderr, "the interposer is not preloaded (res_create from %s)\n",
            global != NULL && dladdr(global, &where) ? where.dli_fname : "nowhere");
    return 1;
  }
  ResVqeCtx* ctx = NULL;
  const ResAttr attr = {48000, 0, 1};
  const int rc = zir_resampler_init(&ctx, 16000, &attr);
  if (rc != 0 || ctx == NULL || *calls != 0) {
    fprintf(stderr, "zir_resampler_init returned %d; the interposer was called %d times\n", rc,
            *calls);
    return 1;
  }
  zir_resampler_deinit(ctx);
  printf("internal calls bound inside the library\n");
  return 0;
}
