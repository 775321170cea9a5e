// SPDX-License-Identifier: MIT
// The public record of a high-quality converter: the header every record
// shares (so the public functions can tell the engine by engine_kind), then
// the engine's converter.
#ifndef MULO_RES_API_HQ_RECORD_H
#define MULO_RES_API_HQ_RECORD_H

#include <cstdint>

#include "core/res_states.h"
#include "hq/hq_engine.h"

namespace res {

// engine_kind of a high-quality record.
constexpr int32_t kEngineHq = 2;

struct HqRecord {
  NewResamplerState head;  // only the shared header fields are set
  HqConverter* conv;
};

inline HqConverter* hq_conv(void* record) { return static_cast<HqRecord*>(record)->conv; }
inline const HqConverter* hq_conv(const void* record) {
  return static_cast<const HqRecord*>(record)->conv;
}

// Callers hold the library's mutex. On failure returns nullptr with the
// RES_ERR_* code in *err (nothing allocated); else *err = 0.
void* hq_record_create(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality,
                       int32_t* err);
void hq_record_free(void* record);

}  // namespace res

#endif
