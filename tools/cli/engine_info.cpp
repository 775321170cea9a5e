// SPDX-License-Identifier: MIT
// Converter description for --info and for the block and delay choices of
// the conversion, from the library's public description of the converter.
#include "engine_info.h"

#include <cstdio>

namespace zir_cli {
namespace {

// Candidates for the rate lists; the library decides which it accepts.
constexpr int32_t kStandardRates[] = {8000,  11025, 12000, 16000, 22050,
                                      24000, 32000, 44100, 48000, 64000};

// Whether a converter of the pair can be made; a falling or equal pair, so
// that trying has no side effect the caller could see.
bool can_create(int32_t in_rate, int32_t out_rate) {
  ResamplerHandle h = ZIR_Resampler_Create(in_rate, out_rate, 1);
  ZIR_Resampler_Destroy(h);
  return h != nullptr;
}

std::string rate_list(bool (*accepted)(int32_t)) {
  std::string s;
  for (int32_t r : kStandardRates) {
    if (accepted(r)) {
      if (!s.empty()) s += ", ";
      s += std::to_string(r);
    }
  }
  return s;
}

}  // namespace

int32_t gcd(int32_t a, int32_t b) {
  while (b != 0) {
    const int32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Every accepted input rate converts to 8000 Hz, every accepted output rate
// is reached from 48000 Hz.
bool is_accepted_in_rate(int32_t rate) { return rate >= 8000 && can_create(rate, 8000); }
bool is_accepted_out_rate(int32_t rate) { return rate <= 48000 && can_create(48000, rate); }
std::string accepted_in_rates() { return rate_list(&is_accepted_in_rate); }
std::string accepted_out_rates() { return rate_list(&is_accepted_out_rate); }

bool describe_converter(ResamplerHandle handle, int32_t, int32_t, int32_t, EngineInfo* info,
                        std::string* message) {
  if (handle == nullptr) {
    *message = "no converter";
    return false;
  }
  ZirResamplerInfo ri{};
  ri.struct_size = sizeof ri;
  const int32_t rc = ZIR_Resampler_GetInfo(handle, &ri);
  if (rc != 0) {
    *message = ZIR_Resampler_StrError(rc);
    return false;
  }
  info->copy = ri.engine_id == ZIR_ENGINE_COPY;
  switch (ri.engine_id) {
    case ZIR_ENGINE_COPY:
    case ZIR_ENGINE_RATIO:
      info->kind = EngineKind::kRatio;
      break;
    case ZIR_ENGINE_LINEAR:
      info->kind = EngineKind::kLinear;
      break;
    case ZIR_ENGINE_HQ:
      info->kind = EngineKind::kHighQuality;
      break;
    default:
      info->kind = EngineKind::kPolyphase;
      break;
  }
  info->engine = ri.engine;
  // A polyphase route names the rates of its row: "... (8000 -> 12000 Hz) ...".
  const std::string route = ri.route;
  const std::size_t open = route.find('(');
  if (info->kind == EngineKind::kPolyphase && open != std::string::npos &&
      std::sscanf(route.c_str() + open, "(%d -> %d Hz)", &info->table_in_rate,
                  &info->table_out_rate) != 2) {
    info->table_in_rate = info->table_out_rate = 0;
  }
  info->external_table = route.find("libmulo_RES_ext.so") != std::string::npos;
  info->row = ri.route;
  info->taps = ri.filter;
  info->up = ri.up;
  info->down = ri.down;
  info->latency = static_cast<double>(ri.delay_num) / ri.delay_den;
  // The tool keeps an integer-ratio decimator's blocks on whole output
  // periods, so that every block's output count is exact.
  info->granularity = info->kind == EngineKind::kRatio && ri.down > 1 ? ri.down : ri.block_multiple;
  return true;
}

std::string engine_words(const EngineInfo& info) {
  switch (info.kind) {
    case EngineKind::kRatio:
      if (info.copy) return "integer ratio, copy (equal rates)";
      return info.up > 1 ? "integer ratio, interpolation by " + std::to_string(info.up)
                         : "integer ratio, decimation by " + std::to_string(info.down);
    case EngineKind::kPolyphase:
      return "polyphase";
    case EngineKind::kLinear:
      return "linear interpolation";
    case EngineKind::kHighQuality:
      return "high-quality";
  }
  return "";
}

std::string table_words(const EngineInfo& info, int32_t in_rate, int32_t out_rate) {
  if (info.kind == EngineKind::kRatio) return info.copy ? "none" : "built-in";
  if (info.kind == EngineKind::kHighQuality) return "rows computed for this ratio at create";
  if (info.kind == EngineKind::kLinear || info.table_in_rate <= 0) return "none";
  std::string s = info.external_table ? "from libmulo_RES_ext.so" : "built-in";
  s += ", made for " + std::to_string(info.table_in_rate) + " -> " +
       std::to_string(info.table_out_rate) + " Hz";
  const int32_t factor = in_rate / info.table_in_rate;
  if (factor == 1) return s + " (this pair)";
  if (factor * info.table_in_rate == in_rate && factor * info.table_out_rate == out_rate) {
    return s + ", used here at " +
           (factor == 2 ? std::string("twice") : std::to_string(factor) + " times") +
           " those rates (same ratio)";
  }
  return s;
}

std::string block_words(const EngineInfo& info) {
  return info.granularity == 1 ? "any length" : "a multiple of " + std::to_string(info.granularity);
}

}  // namespace zir_cli
