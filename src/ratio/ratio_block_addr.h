// SPDX-License-Identifier: MIT
// Where output o of a ratio block reads: its window start (in values) and
// its coefficient row. Shared by the vector forms; internal linkage (an
// unnamed namespace), so each unit compiles its own copy with its own flags.
#ifndef MULO_RES_RATIO_BLOCK_ADDR_H
#define MULO_RES_RATIO_BLOCK_ADDR_H

#include <cstdint>

#include "ratio/ratio_coefs.h"

namespace res {
namespace {

template <int Mode, int C>
struct Addr {
  using G = RatioGeom<Mode>;
  static inline int32_t window(int32_t o) { return (G::up ? o / G::factor : o * G::factor) * C; }
  static inline int row(int32_t o) { return G::up ? static_cast<int>(o % G::factor) : 0; }
};

}  // namespace
}  // namespace res

#endif
