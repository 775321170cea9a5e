// SPDX-License-Identifier: MIT
// Internal parts of the public layer shared with the tests.
#ifndef MULO_RES_API_INTERNAL_H
#define MULO_RES_API_INTERNAL_H

#include <cstdint>

#include "mulo_res.h"

namespace res {

// Makes a converter through the route table (quality 0: the defined routes,
// made holding the process-wide mutex; the other levels without it); nullptr
// when no route serves the request or the engine refuses.
ResamplerHandle create_converter(int32_t in_rate, int32_t out_rate, int32_t channels,
                                 int32_t quality);

namespace testing {
// Called with true right after the process-wide mutex is taken for an engine
// call and with false right before it is released. Lets the tests observe
// that engine calls never overlap. nullptr switches it off.
using EngineProbe = void (*)(bool entering);
void set_engine_probe(EngineProbe probe);
}  // namespace testing

}  // namespace res

#endif
