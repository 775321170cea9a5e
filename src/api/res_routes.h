// SPDX-License-Identifier: MIT
// The route table: for (in_rate, out_rate, channels, quality), which engine
// makes the converter and which row of its tables serves the pair.
//
// Rows are tried in order; the first whose match accepts the request makes
// the converter. Quality 0 is the library's defined routing (copy, the
// integer-ratio rule rows, the polyphase rows, linear interpolation); an
// engine that serves other qualities adds its own rows. The rows also say why
// a request is refused (route_refusal), so a new level or engine is reachable
// through its rows alone.
#ifndef MULO_RES_API_ROUTES_H
#define MULO_RES_API_ROUTES_H

#include <cstdint>

#include "mulo_res.h"

namespace res {

struct ResRoute {
  int32_t row = -1;     // row of the engine's own table, -1 when it has none
  char text[128] = {};  // one line naming the row
};

struct ResRouteRow {
  int32_t quality;
  int32_t engine_id;  // ZIR_ENGINE_* of the converters the row makes
  // Why the row's engine refuses the arguments, checked in this order: a rate
  // it does not take (RES_ERR_UNSUPPORTED_RATE), a channel count
  // (RES_ERR_INVALID_CHANNELS), a pair it has no table for
  // (RES_ERR_UNSUPPORTED_RATIO); 0 when its checks pass.
  int32_t (*refusal)(int32_t in_rate, int32_t out_rate, int32_t channels);
  // True when the row serves the request; fills *route.
  bool (*match)(int32_t in_rate, int32_t out_rate, int32_t channels, ResRoute* route);
  // Makes the converter (nullptr when memory runs out or the engine refuses).
  ResamplerHandle (*create)(int32_t in_rate, int32_t out_rate, int32_t channels,
                            const ResRoute& route);
};

// The first row of `quality` serving the request, or nullptr.
const ResRouteRow* find_route(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality,
                              ResRoute* route);

// Why no row of `quality` would serve the request, or 0 when one does (so
// only memory can still fail: the rows of a quality together serve every
// request whose checks pass). The code is that of the row whose checks get
// furthest; a quality no row serves is refused with RES_ERR_INVALID_QUALITY
// once some row of any quality takes the rates and the channel count.
int32_t route_refusal(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality);

// The first row of `quality` whose converters are of engine_id and that
// serves the pair: the route a converter of that engine was made by.
const ResRouteRow* find_route_of_engine(int32_t in_rate, int32_t out_rate, int32_t channels,
                                        int32_t quality, int32_t engine_id, ResRoute* route);

}  // namespace res

#endif
