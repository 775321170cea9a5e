// SPDX-License-Identifier: MIT
// Dense filter prototypes of the high-quality engine (written by
// tools/gen_hq_prototype into hq_prototype_tables.cpp).
//
// Each is one side of a symmetric low-pass kernel h(t), t in periods of the
// lower rate of a pair, its transition band centred on half that rate (HIGH
// 0.45 .. 0.55, MEDIUM 0.40 .. 0.60), unit gain at DC and zero response at
// every whole multiple of that rate: entry i is h(i / P) with 1.0 = 2^30,
// P = kHqPointsPerUnit, for 0 <= i <= half_width * P, followed by a zero
// guard entry.
#ifndef MULO_RES_HQ_PROTOTYPE_H
#define MULO_RES_HQ_PROTOTYPE_H

#include <cstdint>

namespace res {

constexpr int32_t kHqPointsPerUnit = 512;
constexpr int32_t kHqHighHalfWidth = 21;
constexpr int32_t kHqMediumHalfWidth = 8;

extern const int32_t kHqProtoHigh[kHqHighHalfWidth * kHqPointsPerUnit + 2];
extern const int32_t kHqProtoMedium[kHqMediumHalfWidth * kHqPointsPerUnit + 2];

}  // namespace res

#endif
