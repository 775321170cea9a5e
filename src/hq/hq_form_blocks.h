// SPDX-License-Identifier: MIT
// The four block functions every form of the high-quality engine registers:
// the nominal walk (hq_walk.h) and the adjusted walk (hq_drift_walk.h), each
// for tables of one and of two parts, all driven by the form's Form type.
//
// A form unit defines its Form and then, at namespace res,
//   MULO_RES_REGISTER_HQ_FORM(kFormX, XForm)
// Like the walks, the functions are internal to the unit that includes this
// header, so each is compiled with that unit's instruction-set flags.
#ifndef MULO_RES_HQ_FORM_BLOCKS_H
#define MULO_RES_HQ_FORM_BLOCKS_H

#include <cstdint>

#include "core/res_form_sets.h"
#include "hq/hq_drift_walk.h"
#include "hq/hq_engine.h"
#include "hq/hq_walk.h"

namespace res {
namespace {

template <typename Form>
struct HqFormBlocks {
  template <int kParts>
  static int32_t block(HqConverter* s, int32_t n, int16_t* out) {
    return hq_walk<kParts>(s, n, out, Form());
  }
  template <int kParts>
  static int32_t drift(HqConverter* s, int32_t n, int16_t* out) {
    return hq_drift_walk<kParts>(s, n, out, Form());
  }
  static constexpr HqBlockSet kSet = {{block<1>, block<2>}, {drift<1>, drift<2>}};
};

}  // namespace
}  // namespace res

// Registers Form's four block functions as form `form`'s set (at namespace
// res, in the form's unit).
#define MULO_RES_REGISTER_HQ_FORM(form, Form) \
  MULO_RES_REGISTER_FORM_SET(HqBlockSet, form, HqFormBlocks<Form>::kSet)

#endif  // MULO_RES_HQ_FORM_BLOCKS_H
