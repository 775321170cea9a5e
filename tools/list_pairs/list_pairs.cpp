// Prints, as a Markdown table, which engine serves every rate pair of the
// public interface and with what filter: the rows of README's engine table.
// Run it with libmulo_RES_ext.so on the loader path to see the mid rows.
#include <cstdio>

#include "api/res_api_internal.h"
#include "core/res_states.h"
#include "mulo_res.h"
#include "polyphase/poly_rate_table.h"

namespace {

const char* ratio_name(int32_t mode) {
  static const char* const names[] = {"1:1 copy", "1x2, 2 phases x 32 taps", "2x1, 32 taps",
                                      "1x4, 4 phases x 8 taps", "4x1, 30 taps",
                                      "1x6, 6 phases x 8 taps", "6x1, 48 taps"};
  return mode >= 0 && mode < 7 ? names[mode] : "?";
}

// Index of the rate-table row (and which table) whose coefficients the state uses.
void describe_row(const NewResamplerState* s, char* buf, std::size_t size) {
  for (int r = 0; r < res::kGoodRowCount; ++r) {
    const res::RateTableEntry& e = res::g_res_good_rate_table[r];
    if (e.filttab == s->filttab && e.nextphasetab == s->nextphasetab) {
      std::snprintf(buf, size, "good row %d (%d/%d)", r, e.in_rate, e.out_rate);
      return;
    }
  }
  for (int r = 0; r < res::kMidRowCount; ++r) {
    const res::RateTableEntry& e = res::g_res_mid_rate_table[r];
    if (e.filttab == s->filttab && e.nextphasetab == s->nextphasetab) {
      std::snprintf(buf, size, "mid row %d (%d/%d), external table", r, e.in_rate, e.out_rate);
      return;
    }
  }
  std::snprintf(buf, size, "?");
}

}  // namespace

int main() {
  const int32_t in_rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000};
  const int32_t out_rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  std::printf("| in -> out | engine | filter | L/M |\n|---|---|---|---|\n");
  for (int32_t in : in_rates) {
    for (int32_t out : out_rates) {
      ResamplerHandle h = ZIR_Resampler_Create(in, out, 1);
      if (h == nullptr) {
        std::printf("| %d -> %d | (not created) | | |\n", in, out);
        continue;
      }
      const res::SharedHeader hdr = res::read_header(h);
      if (hdr.engine_kind == res::kEngineRatio) {
        const auto* s = static_cast<const Resampler2xState*>(h);
        std::printf("| %d -> %d | integer-ratio | %s | |\n", in, out, ratio_name(s->mode));
      } else if (hdr.use_linear != 0) {
        std::printf("| %d -> %d | linear interpolation | | |\n", in, out);
      } else {
        const auto* s = static_cast<const NewResamplerState*>(h);
        char row[96];
        describe_row(s, row, sizeof row);
        std::printf("| %d -> %d | polyphase | %d taps, %s | %d/%d |\n", in, out, s->taps, row,
                    s->up_factor, s->down_factor);
      }
      ZIR_Resampler_Destroy(h);
    }
  }
  return 0;
}
