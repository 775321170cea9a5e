// SPDX-License-Identifier: MIT
// The rate pairs of the defined routing: the rates the public interface
// accepts and the rule rows that send a pair to the integer-ratio engine.
#ifndef MULO_RES_RATIO_RULES_H
#define MULO_RES_RATIO_RULES_H

#include <cstdint>

namespace res {

// One row of the rule table that routes a rate pair to the integer-ratio engine.
struct RatioRule {
  int32_t in_rate;
  int32_t out_rate;
  int32_t mode;  // RatioMode
};

constexpr int kRatioRuleCount = 20;
extern const RatioRule g_res_ratio_rules[kRatioRuleCount];

// True for the accepted input / output rates of the public interface.
bool is_accepted_in_rate(int32_t rate);
bool is_accepted_out_rate(int32_t rate);

}  // namespace res

#endif
