// SPDX-License-Identifier: MIT
#include "ratio/ratio_rules.h"

namespace res {

namespace {
// Both checks read this list, so a rate added here becomes valid for input as well as output.
constexpr int32_t kOutRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Input only: 64000 to 8000 passes, 8000 to 64000 fails.
constexpr int32_t kExtraInRate = 64000;
}  // namespace

bool is_accepted_out_rate(int32_t rate) {
  for (int32_t r : kOutRates) {
    if (r == rate) {
      return true;
    }
  }
  return false;
}

bool is_accepted_in_rate(int32_t rate) {
  return rate == kExtraInRate || is_accepted_out_rate(rate);
}

}  // namespace res
