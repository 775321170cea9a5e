// SPDX-License-Identifier: MIT
// The rate pairs of the defined routing: the rates the public interface
// accepts and the rule rows that send a pair to the integer-ratio engine.
#ifndef MULO_RES_RATIO_RULES_H
#define MULO_RES_RATIO_RULES_H

#include <cstdint>
#include <iterator>

#include "mulo_res_ratio.h"

namespace res {

// One row of the rule table that routes a rate pair to the integer-ratio engine.
struct RatioRule {
  int32_t in_rate;
  int32_t out_rate;
  int32_t mode;  // RatioMode
};

inline constexpr RatioRule g_res_ratio_rules[] = {
    {8000, 16000, RES_RATIO_1X2},  {8000, 32000, RES_RATIO_1X4},  {8000, 48000, RES_RATIO_1X6},
    {11025, 22050, RES_RATIO_1X2}, {11025, 44100, RES_RATIO_1X4}, {12000, 24000, RES_RATIO_1X2},
    {12000, 48000, RES_RATIO_1X4}, {16000, 32000, RES_RATIO_1X2}, {22050, 44100, RES_RATIO_1X2},
    {24000, 48000, RES_RATIO_1X2}, {16000, 8000, RES_RATIO_2X1},  {22050, 11025, RES_RATIO_2X1},
    {24000, 12000, RES_RATIO_2X1}, {32000, 8000, RES_RATIO_4X1},  {32000, 16000, RES_RATIO_2X1},
    {44100, 11025, RES_RATIO_4X1}, {44100, 22050, RES_RATIO_2X1}, {48000, 8000, RES_RATIO_6X1},
    {48000, 12000, RES_RATIO_4X1}, {48000, 24000, RES_RATIO_2X1},
};
constexpr int kRatioRuleCount = static_cast<int>(std::size(g_res_ratio_rules));

// True for the accepted input / output rates of the public interface.
bool is_accepted_in_rate(int32_t rate);
bool is_accepted_out_rate(int32_t rate);

}  // namespace res

#endif
