// SPDX-License-Identifier: MIT
// Prints, as a Markdown table, which engine and which route serve every rate
// pair of the public interface, as ZIR_Resampler_GetInfo tells it: the rows
// of docs/pairs.md (scripts/gen-pair-table.sh writes them there). Run
// it with libmulo_RES_ext.so on the loader path to see the mid rows.
#include <cstdio>

#include "mulo_res.h"

namespace {

void ignore_line(void*, const char*) {}

}  // namespace

int main() {
  const int32_t rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000};
  // A host without the external library gets a line per rising pair; the
  // table says what serves each pair instead.
  ZIR_Resampler_SetLogHandler(ignore_line, nullptr);
  std::printf("| in -> out | engine | route | filter | L/M | delay (output frames) |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (int32_t in : rates) {
    for (int32_t out : rates) {
      ResamplerHandle h = ZIR_Resampler_Create(in, out, 1);
      if (h == nullptr) {
        continue;  // not an accepted pair
      }
      ZirResamplerInfo info{};
      info.struct_size = sizeof info;
      if (ZIR_Resampler_GetInfo(h, &info) == 0) {
        std::printf("| %d -> %d | %s | %s | %s | %d/%d | %d/%d |\n", in, out, info.engine,
                    info.route, info.filter, info.up, info.down, info.delay_num, info.delay_den);
      }
      ZIR_Resampler_Destroy(h);
    }
  }
  ZIR_Resampler_SetLogHandler(nullptr, nullptr);
  return 0;
}
