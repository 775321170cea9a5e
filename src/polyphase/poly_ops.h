// SPDX-License-Identifier: MIT
// What the polyphase engine offers the public layer: its operations table and
// the rate-table rows the route table names.
#ifndef MULO_RES_POLYPHASE_OPS_H
#define MULO_RES_POLYPHASE_OPS_H

#include <cstddef>
#include <cstdint>

#include "core/res_engine.h"

namespace res {

// Set at create: in a table-driven state, and in a state that only wraps a
// linear-interpolation converter.
extern const ResEngineOps g_res_polyphase_ops;
extern const ResEngineOps g_res_delegating_ops;

// The good row (mid false) or the mid row (mid true; only while the external
// library is open and no good row serves the pair) that a table-driven
// converter of the rising pair filters with: its index, with a one-line
// description in text (the route its describe reports); -1 when there is none.
int32_t poly_route_row(int32_t in_rate, int32_t out_rate, bool mid, char* text, std::size_t size);

}  // namespace res

#endif
