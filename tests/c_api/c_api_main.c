/* SPDX-License-Identifier: MIT */
/* Built as C against the shared library: every public header compiles as C
 * (c_headers_all.c, generated, includes them all) and a converter works
 * through the C interface. */
#include <stdio.h>

#include "mulo_res.h"

static void on_line(void* user, const char* line) {
  (void)user;
  (void)line;
}

int main(void) {
  int16_t in[160];
  int16_t out[400];
  int i;
  int32_t n;
  ResamplerHandle h = ZIR_Resampler_Create(8000, 16000, 1);
  if (h == NULL) {
    fprintf(stderr, "create failed\n");
    return 1;
  }
  for (i = 0; i < 160; ++i) {
    in[i] = (int16_t)(i * 100);
  }
  n = ZIR_Resampler_Process(h, in, 160, out);
  ZIR_Resampler_Destroy(h);
  if (n != 320 || ZIR_Resampler_Process(NULL, in, 160, out) != RES_ERR_NULL_POINTER) {
    fprintf(stderr, "unexpected result %d\n", (int)n);
    return 1;
  }
  /* The log handler reads back as it was set, and as NULL after a reset. */
  {
    void (*fn)(void*, const char*) = NULL;
    void* user = NULL;
    static int tag;
    ZIR_Resampler_SetLogHandler(on_line, &tag);
    ZIR_Resampler_GetLogHandler(&fn, &user);
    if (fn != on_line || user != &tag) {
      fprintf(stderr, "log handler not read back\n");
      return 1;
    }
    ZIR_Resampler_SetLogHandler(NULL, NULL);
    ZIR_Resampler_GetLogHandler(&fn, &user);
    if (fn != NULL || user != NULL) {
      fprintf(stderr, "log handler not cleared\n");
      return 1;
    }
  }
  return 0;
}
