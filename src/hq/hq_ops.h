// SPDX-License-Identifier: MIT
// What the high-quality engine offers the public layer: its operations table
// and the route rows of qualities MEDIUM and HIGH.
#ifndef MULO_RES_HQ_OPS_H
#define MULO_RES_HQ_OPS_H

#include <cstdint>

#include "core/res_engine.h"

namespace res {

struct ResRoute;

// Set in every HqConverter at create.
extern const ResEngineOps g_res_hq_ops;

// Route rows: the engine serves the request at `quality` (fills the route's
// line); makes the converter (nullptr when memory runs out).
bool hq_route_match(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality,
                    ResRoute* route);
void* hq_route_create(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality);

}  // namespace res

#endif
