// SPDX-License-Identifier: MIT
// The block set of an x86 form of the high-quality engine (SSE2, AVX2): Dot
// is the unit's fixed-row products (hq_walk_x86.h), Form its groups. The
// nominal block takes the walk compiled for the table's row shape where
// there is one (hq_walk_x86.h), the row-order walk on large tables
// (hq_walk_x86_rows.h), else the shared walk with Form's groups; the
// adjusted block takes one-part rows of 16 or 24 taps, one or two
// channels, in the lane walk (hq_drift_walk_x86_lanes.h), else the shared
// walk. Each unit includes this header and compiles its own copy with its
// instruction-set flags.
#ifndef MULO_RES_HQ_BLOCKS_X86_H
#define MULO_RES_HQ_BLOCKS_X86_H

#include <cstdint>

#include "hq/hq_drift_walk.h"
#include "hq/hq_drift_walk_x86_lanes.h"
#include "hq/hq_form_blocks.h"
#include "hq/hq_walk.h"
#include "hq/hq_walk_x86.h"
#include "hq/hq_walk_x86_rows.h"

namespace res {
namespace {

template <typename Dot, typename Form>
struct HqX86FormBlocks {
  template <int kParts>
  static int32_t block(HqConverter* s, int32_t n, int16_t* out) {
    if (const HqBlockFn fn = hq_x86_walk_for<Dot, kParts>(s)) {
      return fn(s, n, out);
    }
    if (hq_x86_row_order(s, n)) {
      if (const HqBlockFn fn = hq_x86_row_walk_for<Dot, Form, kParts>(s)) {
        return fn(s, n, out);
      }
      return hq_x86_row_walk_of<kParts, Form>(s, n, out);
    }
    return hq_walk<kParts>(s, n, out, Form());
  }
  template <int kParts>
  static int32_t drift(HqConverter* s, int32_t n, int16_t* out) {
    if constexpr (kParts == 1) {
      if (const HqBlockFn fn = hq_x86_lane_drift_walk_for<Dot>(s)) {
        return fn(s, n, out);
      }
    }
    return hq_drift_walk<kParts>(s, n, out, Form());
  }
  static constexpr HqBlockSet kSet = {{block<1>, block<2>}, {drift<1>, drift<2>}};
};

}  // namespace
}  // namespace res

// Registers the x86 form `form` with its Dot and Form (at namespace res, in
// the form's unit).
#define MULO_RES_REGISTER_HQ_X86_FORM(form, Dot, Form) \
  MULO_RES_REGISTER_FORM_SET(HqBlockSet, form, (HqX86FormBlocks<Dot, Form>::kSet))

#endif  // MULO_RES_HQ_BLOCKS_X86_H
