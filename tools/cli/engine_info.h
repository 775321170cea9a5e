// SPDX-License-Identifier: MIT
// What serves a converter made by ZIR_Resampler_Create: the engine, the table
// row behind it, taps, up/down factors, the delay in output frames and the
// block lengths the engine accepts, as ZIR_Resampler_GetInfo tells them.
#ifndef ZIR_RESAMPLE_ENGINE_INFO_H
#define ZIR_RESAMPLE_ENGINE_INFO_H

#include <cstdint>
#include <string>

#include "mulo_res.h"

namespace zir_cli {

enum class EngineKind { kRatio, kPolyphase, kLinear, kHighQuality };

struct EngineInfo {
  EngineKind kind = EngineKind::kRatio;
  bool copy = false;   // equal rates: the integer-ratio engine copies
  std::string engine;  // e.g. "integer-ratio 1x2 (RatioMode 1)"
  std::string row;     // rule row or coefficient table that serves the pair
  std::string taps;    // filter length, in words
  int32_t up = 1;      // L: output frames per M input frames
  int32_t down = 1;    // M
  // Delay of the output stream in output frames: an input event at time t
  // (in output frames) appears at output frame t + latency.
  double latency = 0.0;
  // Every block handed to the converter must be a multiple of this many
  // frames (stereo bounds and polyphase blocks need even counts, decimators
  // keep their output grid only on multiples of their factor).
  int32_t granularity = 1;
  // The rates the polyphase table was made for (0 when the converter uses no
  // table), and whether it comes from libmulo_RES_ext.so.
  int32_t table_in_rate = 0;
  int32_t table_out_rate = 0;
  bool external_table = false;
};

// What --info and the report say, in the user's words: the engine
// ("integer ratio, decimation by 6", "polyphase", ...), the table ("built-in,
// made for 8000 -> 12000 Hz, used here at twice those rates (same ratio)")
// and the block lengths ("any length", "a multiple of 6").
std::string engine_words(const EngineInfo& info);
std::string table_words(const EngineInfo& info, int32_t in_rate, int32_t out_rate);
std::string block_words(const EngineInfo& info);

// Describes the converter `handle`, made by ZIR_Resampler_Create(in_rate,
// out_rate, channels). Returns false when the handle's state is not one the
// description knows (the message says why).
bool describe_converter(ResamplerHandle handle, int32_t in_rate, int32_t out_rate, int32_t channels,
                        EngineInfo* info, std::string* message);

// Rates the public interface accepts, in increasing order, as "8000, 11025, ...".
std::string accepted_in_rates();
std::string accepted_out_rates();
bool is_accepted_in_rate(int32_t rate);
bool is_accepted_out_rate(int32_t rate);

int32_t gcd(int32_t a, int32_t b);

}  // namespace zir_cli

#endif
