// SPDX-License-Identifier: MIT
// The four block functions every form of the high-quality engine registers:
// the nominal walk (hq_walk.h) and the adjusted walk (hq_drift_walk.h), each
// for tables of one and of two parts, driven by the form's Form type (or the
// nominal pair from a unit of its own).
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

// A form whose nominal walk is compiled in a unit of its own (kBlock1 and
// kBlock2 for one and two parts): only the adjusted walk comes from Form.
template <typename Form, HqBlockFn kBlock1, HqBlockFn kBlock2>
struct HqFormBlocksApart {
  template <int kParts>
  static int32_t drift(HqConverter* s, int32_t n, int16_t* out) {
    return hq_drift_walk<kParts>(s, n, out, Form());
  }
  static constexpr HqBlockSet kSet = {{kBlock1, kBlock2}, {drift<1>, drift<2>}};
};

}  // namespace
}  // namespace res

// Registers Form's four block functions as form `form`'s set (at namespace
// res, in the form's unit).
#define MULO_RES_REGISTER_HQ_FORM(form, Form) \
  MULO_RES_REGISTER_FORM_SET(HqBlockSet, form, HqFormBlocks<Form>::kSet)

// The same with the nominal block functions block1 and block2 of another
// unit (declared at namespace res).
#define MULO_RES_REGISTER_HQ_FORM_APART(form, Form, block1, block2) \
  MULO_RES_REGISTER_FORM_SET(HqBlockSet, form, (HqFormBlocksApart<Form, block1, block2>::kSet))

#endif  // MULO_RES_HQ_FORM_BLOCKS_H
