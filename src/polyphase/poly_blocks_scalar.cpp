// SPDX-License-Identifier: MIT
// The scalar 16-bit polyphase filter loop (the reference form) and the check
// of a table's phase steps.
#include "core/res_fixed.h"
#include "polyphase/poly_forms.h"
#include "polyphase/poly_kernel_core.h"

namespace res {

namespace {

template <int T, int C>
int32_t filter16(NewResamplerState* s, int32_t n, int16_t* out) {
  return poly_filter_block<T, C>(s, s->work_buf, n, poly_dot16<T, C>,
                                 [out](int32_t k, const uint32_t* sums) {
                                   for (int c = 0; c < C; ++c) {
                                     // k counts output frames, so stereo comes out interleaved:
                                     // frame 3 lands in out[6] and out[7].
                                     out[k * C + c] = round_q15_sat16(sums[c]);
                                   }
                                 });
}

const Poly16BlockSet kScalarSet = {
    {{filter16<8, 1>, filter16<8, 2>}, {filter16<16, 1>, filter16<16, 2>}}};

}  // namespace

MULO_RES_REGISTER_FORM_SET(Poly16BlockSet, kFormScalar, kScalarSet)

bool steps_follow_rule(const uint32_t* steps, int32_t up, int32_t down) {
  if (steps == nullptr || up < 1 || down < 0) {
    return false;
  }
  int32_t phase = 0;
  // Under the rule the walk is back at phase 0 within up steps, so up passes cover every phase it
  // can reach.
  for (int32_t k = 0; k < up; ++k) {
    const int32_t listed = step_next_phase(steps[phase]);
    // With up 3 and down 2 the phases run 0, 2, 1, 0. A match also proves listed lies in 0 to up -
    // 1, so it can index steps next.
    if (listed != (phase + down) % up) {
      return false;
    }
    phase = listed;
  }
  return true;
}

}  // namespace res
