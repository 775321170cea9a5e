// SPDX-License-Identifier: MIT
#include "ratio/ratio_rules.h"

#include "mulo_res_ratio.h"

namespace res {

const RatioRule g_res_ratio_rules[kRatioRuleCount] = {
    {8000, 16000, RES_RATIO_1X2},  {8000, 32000, RES_RATIO_1X4},  {8000, 48000, RES_RATIO_1X6},
    {11025, 22050, RES_RATIO_1X2}, {11025, 44100, RES_RATIO_1X4}, {12000, 24000, RES_RATIO_1X2},
    {12000, 48000, RES_RATIO_1X4}, {16000, 32000, RES_RATIO_1X2}, {22050, 44100, RES_RATIO_1X2},
    {24000, 48000, RES_RATIO_1X2}, {16000, 8000, RES_RATIO_2X1},  {22050, 11025, RES_RATIO_2X1},
    {24000, 12000, RES_RATIO_2X1}, {32000, 8000, RES_RATIO_4X1},  {32000, 16000, RES_RATIO_2X1},
    {44100, 11025, RES_RATIO_4X1}, {44100, 22050, RES_RATIO_2X1}, {48000, 8000, RES_RATIO_6X1},
    {48000, 12000, RES_RATIO_4X1}, {48000, 24000, RES_RATIO_2X1},
};

namespace {
constexpr int32_t kOutRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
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
