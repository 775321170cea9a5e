// Converter description for --info and for the block and delay choices of
// the conversion.
#include "engine_info.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "api/res_api_internal.h"
#include "core/res_states.h"
#include "mulo_res_polyphase_tables.h"
#include "mulo_res_ratio.h"
#include "polyphase/poly_rate_table.h"
#include "ratio/ratio_engine.h"

namespace zir_cli {
namespace {

// Candidates for the rate lists; the library decides which it accepts.
constexpr int32_t kStandardRates[] = {8000,  11025, 12000, 16000, 22050,
                                      24000, 32000, 44100, 48000, 64000};

// Delay of each integer-ratio conversion in output frames, by RatioMode. The
// interpolators' impulse responses peak halfway between outputs R*t + d and
// R*t + d + 1 (1x2: 33.5, 1x4: 19.5, 1x6: 29.5 output periods); output m of a
// decimator by D is centred hist_len + 1/2 input frames before input frame
// D*m, i.e. 16.5 (2x1), 15.5 (4x1) and 24.5 (6x1) input periods, which is
// that value divided by D in output frames. The 1:1 converter copies. The
// tool's tests measure every one of these.
constexpr double kRatioLatency[res::kRatioModes] = {
    0.0, 33.5, 16.5 / 2.0, 19.5, 15.5 / 4.0, 29.5, 24.5 / 6.0,
};

struct RatioFilter {
  const char* name;
  int32_t up;
  int32_t down;
  const int16_t* coef;
  int32_t coef_count;
};

template <std::size_t N>
RatioFilter filter(const char* name, int32_t up, int32_t down, const int16_t (&coef)[N]) {
  return RatioFilter{name, up, down, coef, static_cast<int32_t>(N)};
}

RatioFilter ratio_filter(int32_t mode) {
  switch (mode) {
    case RES_RATIO_1X2: return filter("1x2", 2, 1, res::RES_g_res2x_1x2_coef);
    case RES_RATIO_2X1: return filter("2x1", 1, 2, res::RES_g_res2x_2x1_coef);
    case RES_RATIO_1X4: return filter("1x4", 4, 1, res::RES_g_res2x_1x4_coef);
    case RES_RATIO_4X1: return filter("4x1", 1, 4, res::RES_g_res2x_4x1_coef);
    case RES_RATIO_1X6: return filter("1x6", 6, 1, res::RES_g_res2x_1x6_coef);
    case RES_RATIO_6X1: return filter("6x1", 1, 6, res::RES_g_res2x_6x1_coef);
    default: return RatioFilter{"1:1", 1, 1, nullptr, 0};
  }
}

// Number of coefficients between the first and the last nonzero one: the
// decimating sets carry zero pads to a length the kernels vectorise well.
int32_t nonzero_span(const int16_t* coef, int32_t count) {
  int32_t first = 0;
  int32_t last = count - 1;
  while (first < count && coef[first] == 0) ++first;
  while (last > first && coef[last] == 0) --last;
  return first < count ? last - first + 1 : 0;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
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

void describe_ratio(const Resampler2xState* st, int32_t in_rate, int32_t out_rate, int32_t channels,
                    EngineInfo* info) {
  const RatioFilter f = ratio_filter(st->mode);
  info->kind = EngineKind::kRatio;
  info->engine = format("integer-ratio %s (RatioMode %d)", f.name, st->mode);
  info->up = f.up;
  info->down = f.down;
  info->latency = kRatioLatency[st->mode];
  if (st->mode == RES_RATIO_1X1) {
    info->row = "equal rates (no rule row)";
    info->taps = "none (copy)";
  } else {
    info->row = "rule row ?";
    for (int i = 0; i < res::kRatioRuleCount; ++i) {
      const res::RatioRule& r = res::g_res_ratio_rules[i];
      if (r.in_rate == in_rate && r.out_rate == out_rate) {
        info->row = format("rule row %d (%d -> %d Hz)", i + 1, r.in_rate, r.out_rate);
        break;
      }
    }
    if (f.up > 1) {
      info->taps = format("%d phases x %d taps", f.up, f.coef_count / f.up);
    } else {
      info->taps = format("%d taps, step %d", nonzero_span(f.coef, f.coef_count), f.down);
    }
  }
  // Decimators keep their output grid only on multiples of their factor;
  // the output bound refuses odd stereo counts for every converter.
  info->granularity = f.down > 1 ? f.down : (channels == 2 ? 2 : 1);
}

void describe_linear(int32_t in_rate, int32_t out_rate, EngineInfo* info) {
  const int32_t g = gcd(in_rate, out_rate);
  info->kind = EngineKind::kLinear;
  info->engine = "linear interpolation (wrapped by the polyphase engine)";
  info->row = "no table row for this pair";
  info->taps = "2 taps (a straight line between neighbouring frames)";
  info->up = out_rate / g;
  info->down = in_rate / g;
  // Each output stands for the instant one input frame before its position:
  // the stream runs one input frame late.
  info->latency = static_cast<double>(out_rate) / in_rate;
  info->granularity = 1;
}

// Name of the coefficient table a polyphase state filters with: one of the
// built-in good tables, or a mid table supplied by libmulo_RES_ext.so.
std::string coefficient_table(const int16_t* filttab) {
  struct Named {
    const int16_t* table;
    const char* name;
  };
  const Named good[] = {
      {RES_g_res_8_11_good_filttab, "RES_g_res_8_11_good_filttab"},
      {RES_g_res_8_12_good_filttab, "RES_g_res_8_12_good_filttab"},
      {RES_g_res_8_16_good_filttab, "RES_g_res_8_16_good_filttab"},
      {RES_g_res_8_24_good_filttab, "RES_g_res_8_24_good_filttab"},
      {RES_g_res_8_32_good_filttab, "RES_g_res_8_32_good_filttab"},
      {RES_g_res_8_48_good_filttab, "RES_g_res_8_48_good_filttab"},
      {RES_g_res_11_12_good_filttab, "RES_g_res_11_12_good_filttab"},
      {RES_g_res_12_16_good_filttab, "RES_g_res_12_16_good_filttab"},
      {RES_g_res_12_32_good_filttab, "RES_g_res_12_32_good_filttab"},
      {RES_g_res_48_48_good_filttab, "RES_g_res_48_48_good_filttab"},
  };
  const Named mid[] = {
      {g_res_8_11_mid_filttab, "g_res_8_11_mid_filttab"},
      {g_res_8_22_mid_filttab, "g_res_8_22_mid_filttab"},
      {g_res_8_44_mid_filttab, "g_res_8_44_mid_filttab"},
      {g_res_11_12_mid_filttab, "g_res_11_12_mid_filttab"},
      {g_res_11_16_mid_filttab, "g_res_11_16_mid_filttab"},
      {g_res_11_24_mid_filttab, "g_res_11_24_mid_filttab"},
      {g_res_11_32_mid_filttab, "g_res_11_32_mid_filttab"},
      {g_res_11_48_mid_filttab, "g_res_11_48_mid_filttab"},
      {g_res_12_22_mid_filttab, "g_res_12_22_mid_filttab"},
      {g_res_12_44_mid_filttab, "g_res_12_44_mid_filttab"},
  };
  for (const Named& n : good) {
    if (n.table == filttab) return std::string("coefficients ") + n.name;
  }
  for (const Named& n : mid) {
    if (n.table != nullptr && n.table == filttab) {
      return std::string("coefficients ") + n.name + " from libmulo_RES_ext.so";
    }
  }
  return "unknown coefficient table";
}

// The rate-table row the engine's own selection picks for the pair (good
// table first, then the mid table), when it is the row the state was made
// from: "good row 0 (8000 -> 12000 Hz), " for 16000 -> 24000, say.
std::string table_row(const NewResamplerState* st, int32_t in_rate, int32_t out_rate) {
  const res::RateTableEntry* row = res::RES_ra_init_resampler_rat(in_rate, out_rate, true);
  if (row == nullptr || row->filttab != st->filttab || row->taps != st->taps) {
    return "";
  }
  const bool mid = res::is_mid_row(row);
  const res::RateTableEntry* base = mid ? res::g_res_mid_rate_table : res::g_res_good_rate_table;
  return format("%s row %d (%d -> %d Hz), ", mid ? "mid" : "good", static_cast<int>(row - base),
                row->in_rate, row->out_rate);
}

void describe_polyphase(const NewResamplerState* st, int32_t in_rate, int32_t out_rate,
                        int32_t channels, EngineInfo* info) {
  info->kind = EngineKind::kPolyphase;
  info->engine = "polyphase";
  info->up = st->up_factor;
  info->down = st->down_factor;
  std::string row = table_row(st, in_rate, out_rate);
  if (row.empty()) row = st->taps == 8 && st->up_factor > 1 ? "mid table, " : "good table, ";
  info->row = row + coefficient_table(st->filttab);
  info->taps = format("%d taps per phase, %d phases", st->taps, st->up_factor);
  // A fresh state's first output lies taps - 1/(2L) input frames before the
  // first input frame; in output frames that is (taps * L - 1/2) / M.
  info->latency = (st->taps * static_cast<double>(st->up_factor) - 0.5) / st->down_factor;
  info->granularity = channels == 2 ? 2 : 1;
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

bool is_accepted_in_rate(int32_t rate) { return res::is_accepted_in_rate(rate); }
bool is_accepted_out_rate(int32_t rate) { return res::is_accepted_out_rate(rate); }
std::string accepted_in_rates() { return rate_list(&res::is_accepted_in_rate); }
std::string accepted_out_rates() { return rate_list(&res::is_accepted_out_rate); }

bool describe_converter(ResamplerHandle handle, int32_t in_rate, int32_t out_rate, int32_t channels,
                        EngineInfo* info, std::string* message) {
  if (handle == nullptr) {
    *message = "no converter";
    return false;
  }
  const res::SharedHeader h = res::read_header(handle);
  if (h.engine_kind == res::kEngineRatio) {
    const auto* st = static_cast<const Resampler2xState*>(handle);
    if (st->mode < 0 || st->mode >= res::kRatioModes) {
      *message = format("integer-ratio converter with unknown RatioMode %d", st->mode);
      return false;
    }
    describe_ratio(st, in_rate, out_rate, channels, info);
    return true;
  }
  const auto* st = static_cast<const NewResamplerState*>(handle);
  if (st->use_linear != 0) {
    describe_linear(in_rate, out_rate, info);
    return true;
  }
  if (st->up_factor <= 0 || st->down_factor <= 0 || st->taps <= 0) {
    *message = "polyphase converter without a configured row";
    return false;
  }
  describe_polyphase(st, in_rate, out_rate, channels, info);
  return true;
}

}  // namespace zir_cli
