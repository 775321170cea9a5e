// SPDX-License-Identifier: MIT
// The route table and the rows of the defined routing (quality 0).
#include "api/res_routes.h"

#include <cstdio>

#include "hq/hq_engine.h"
#include "hq/hq_ops.h"
#include "mulo_res_polyphase.h"
#include "mulo_res_ratio.h"
#include "polyphase/poly_ops.h"
#include "polyphase/poly_record.h"
#include "polyphase/poly_state.h"
#include "ratio/ratio_rules.h"
#include "ratio/ratio_state.h"

namespace res {
namespace {

// The checks of the defined routing: the accepted rates, then mono or stereo.
int32_t default_refusal(int32_t in_rate, int32_t out_rate, int32_t channels) {
  if (!is_accepted_in_rate(in_rate) || !is_accepted_out_rate(out_rate)) {
    return RES_ERR_UNSUPPORTED_RATE;
  }
  // Rates are judged before channels, the order refusal_stage ranks the codes by, so a request
  // wrong in both reports the rate.
  return channels == 1 || channels == 2 ? 0 : RES_ERR_INVALID_CHANNELS;
}

bool accepted(int32_t in_rate, int32_t out_rate, int32_t channels) {
  return default_refusal(in_rate, out_rate, channels) == 0;
}

bool match_copy(int32_t in_rate, int32_t out_rate, int32_t channels, ResRoute* route) {
  if (!accepted(in_rate, out_rate, channels) || in_rate != out_rate) {
    return false;
  }
  // route->row keeps the -1 that find_route set, since no rule row is involved.
  std::snprintf(route->text, sizeof route->text, "equal rates (no rule row)");
  return true;
}

// The rates are equal once match_copy has accepted, so in_rate stands for both and the output rate
// goes unnamed.
ResamplerHandle create_copy(int32_t in_rate, int32_t, int32_t channels, const ResRoute&) {
  return RES_resampler2x_create(in_rate, in_rate, RES_RATIO_1X1, channels);
}

bool match_rule(int32_t in_rate, int32_t out_rate, int32_t channels, ResRoute* route) {
  if (!accepted(in_rate, out_rate, channels)) {
    return false;
  }
  // Linear scan on the exact pair of rates; the first equal row wins, and its index is what
  // create_rule needs to find the mode.
  for (int i = 0; i < kRatioRuleCount; ++i) {
    const RatioRule& r = g_res_ratio_rules[i];
    if (r.in_rate == in_rate && r.out_rate == out_rate) {
      route->row = i;
      // The text counts rows from 1 while route->row counts from 0, so index 0 reads "rule row 1".
      std::snprintf(route->text, sizeof route->text, "rule row %d (%d -> %d Hz)", i + 1,
                    static_cast<int>(r.in_rate), static_cast<int>(r.out_rate));
      return true;
    }
  }
  return false;
}

// Needs the route filled by match_rule: the default row of -1 would index before the start of the
// table.
ResamplerHandle create_rule(int32_t in_rate, int32_t out_rate, int32_t channels,
                            const ResRoute& route) {
  return RES_resampler2x_create(in_rate, out_rate, g_res_ratio_rules[route.row].mode, channels);
}

// Every pair the copy and the rule rows leave: the polyphase engine's 16-bit
// path, which takes the pair's good table row, its mid row (from the external
// library, which only this create opens) or wraps a linear converter. The
// converter names the route it took (its describe).
bool match_polyphase(int32_t in_rate, int32_t out_rate, int32_t channels, ResRoute* route) {
  // No test of the pair itself, so this also accepts equal rates and rule pairs; only its place
  // after those rows in g_res_routes leaves them to their own engines.
  if (!accepted(in_rate, out_rate, channels)) {
    return false;
  }
  std::snprintf(route->text, sizeof route->text, "polyphase table row or linear interpolation");
  return true;
}

ResamplerHandle create_polyphase(int32_t in_rate, int32_t out_rate, int32_t channels,
                                 const ResRoute&) {
  // Filled by poly_create but not passed on; the caller sees only the returned handle.
  bool no_memory = false;
  return poly_create(in_rate, out_rate, channels, 16, 0, &no_memory);
}

// The table's function pointers take no quality argument, so the level is a template parameter and
// each level gets its own instance. The same holds for match_hq and create_hq.
template <int32_t kQuality>
int32_t refusal_hq(int32_t in_rate, int32_t out_rate, int32_t channels) {
  switch (hq_check(in_rate, out_rate, channels, kQuality)) {
    case HqStatus::kBadRate:
      return RES_ERR_UNSUPPORTED_RATE;
    case HqStatus::kBadChannels:
      return RES_ERR_INVALID_CHANNELS;
    case HqStatus::kBadPair:
      return RES_ERR_UNSUPPORTED_RATIO;
    // Every other status counts as passed checks here.
    default:
      return 0;
  }
}

template <int32_t kQuality>
bool match_hq(int32_t in_rate, int32_t out_rate, int32_t channels, ResRoute* route) {
  return hq_route_match(in_rate, out_rate, channels, kQuality, route);
}

template <int32_t kQuality>
ResamplerHandle create_hq(int32_t in_rate, int32_t out_rate, int32_t channels, const ResRoute&) {
  return hq_route_create(in_rate, out_rate, channels, kQuality);
}

// Order matters within a quality: the copy and rule rows must stand before the polyphase row,
// which accepts every pair of accepted rates. Rows of different qualities do not compete, because
// the lookups compare the quality first.
const ResRouteRow g_res_routes[] = {
    {0, ZIR_ENGINE_COPY, default_refusal, match_copy, create_copy},
    {0, ZIR_ENGINE_RATIO, default_refusal, match_rule, create_rule},
    // Its converters report ZIR_ENGINE_LINEAR when they wrap a linear converter.
    {0, ZIR_ENGINE_POLYPHASE, default_refusal, match_polyphase, create_polyphase},
    {ZIR_QUALITY_MEDIUM, ZIR_ENGINE_HQ, refusal_hq<ZIR_QUALITY_MEDIUM>,
     match_hq<ZIR_QUALITY_MEDIUM>, create_hq<ZIR_QUALITY_MEDIUM>},
    {ZIR_QUALITY_HIGH, ZIR_ENGINE_HQ, refusal_hq<ZIR_QUALITY_HIGH>, match_hq<ZIR_QUALITY_HIGH>,
     create_hq<ZIR_QUALITY_HIGH>},
};

// How far a refusal code gets through a row's checks (rates, channels, pair).
int refusal_stage(int32_t code) {
  // A higher stage means more checks passed. 0 falls to the default and ranks highest, so one row
  // that passes outranks any refusal in route_refusal.
  switch (code) {
    case RES_ERR_UNSUPPORTED_RATE:
      return 0;
    case RES_ERR_INVALID_CHANNELS:
      return 1;
    case RES_ERR_UNSUPPORTED_RATIO:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

const ResRouteRow* find_route(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality,
                              ResRoute* route) {
  // The route is cleared before each row, so nothing from an earlier row reaches the one that
  // matches, and after a failed search it holds the defaults.
  for (const ResRouteRow& row : g_res_routes) {
    *route = ResRoute{};
    if (row.quality == quality && row.match(in_rate, out_rate, channels, route)) {
      return &row;
    }
  }
  return nullptr;
}

// Walks the whole table once, keeping the furthest code twice: among the rows of the asked quality
// and among all rows. With accepted rates and 3 channels at quality 0, each of the three rows
// answers RES_ERR_INVALID_CHANNELS, stage 1, which replaces the starting stage 0 and is returned.
int32_t route_refusal(int32_t in_rate, int32_t out_rate, int32_t channels, int32_t quality) {
  int32_t furthest = RES_ERR_UNSUPPORTED_RATE;  // of the asked quality's rows
  int32_t furthest_any = RES_ERR_UNSUPPORTED_RATE;
  bool has_rows = false;
  for (const ResRouteRow& row : g_res_routes) {
    const int32_t code = row.refusal(in_rate, out_rate, channels);
    // Strictly greater, so among codes of equal stage the first one found stays.
    if (refusal_stage(code) > refusal_stage(furthest_any)) {
      furthest_any = code;
    }
    if (row.quality == quality) {
      has_rows = true;
      if (refusal_stage(code) > refusal_stage(furthest)) {
        furthest = code;
      }
    }
  }
  if (!has_rows) {
    // A wrong rate or channel count is reported ahead of an unknown quality. Stage 2 or 3 means
    // some row took both, which leaves the quality as the reason.
    return refusal_stage(furthest_any) >= refusal_stage(RES_ERR_UNSUPPORTED_RATIO)
               ? RES_ERR_INVALID_QUALITY
               : furthest_any;
  }
  return furthest;
}

// Runs match again instead of reading a stored route, so the text is rebuilt from the rates and
// channels alone. No row carries ZIR_ENGINE_LINEAR, so a converter reporting that engine finds
// nothing here, and ZIR_Resampler_GetInfo then leaves the route text as the engine's describe set
// it.
const ResRouteRow* find_route_of_engine(int32_t in_rate, int32_t out_rate, int32_t channels,
                                        int32_t quality, int32_t engine_id, ResRoute* route) {
  for (const ResRouteRow& row : g_res_routes) {
    *route = ResRoute{};
    if (row.quality == quality && row.engine_id == engine_id &&
        row.match(in_rate, out_rate, channels, route)) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace res
