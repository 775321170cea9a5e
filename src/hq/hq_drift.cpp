// SPDX-License-Identifier: MIT
#include "hq/hq_drift.h"

#include <cstdlib>
#include <numeric>

#include "core/res_shared_cache.h"
#include "hq/hq_prototype.h"

namespace res {
namespace {

SharedCache<HqFine> g_fines;  // the fine rows of each nominal table

// Rows per nominal row for rows at most 1 / want of a lower-rate period
// apart: rows lie 1 / (k L) input frames, 1 / (k max(L, M)) periods, apart.
int32_t rows_for(const HqTable& t, int32_t want) {
  const int32_t span = t.up > t.down ? t.up : t.down;
  return span >= want ? 1 : (want + span - 1) / span;
}

}  // namespace

int32_t hq_fine_k(const HqTable& t) {
  // Linear interpolation between rows 1 / 256 (HIGH) or 1 / 128 (MEDIUM) of
  // a period apart leaves its images of a passband-edge tone near -110 dB
  // and -95 dB.
  return rows_for(t, t.quality == kHqHigh ? 256 : 128);
}

namespace {

void fine_destroy(HqFine* f) {
  std::free(f->rows);
  std::free(f);
}

// The fine rows of a nominal table, outside the list; nullptr when memory runs out.
HqFine* fine_build(const HqTable& nominal) {
  auto* f = static_cast<HqFine*>(std::calloc(1, sizeof(HqFine)));
  if (f == nullptr) {
    return nullptr;
  }
  f->quality = nominal.quality;
  f->up = nominal.up;
  f->down = nominal.down;
  f->k = hq_fine_k(nominal);
  // delay_in >= W M / low: the nominal window serves every position;
  // otherwise it and the frame after it, in whole groups of eight.
  const int64_t w = nominal.quality == kHqHigh ? kHqHighHalfWidth : kHqMediumHalfWidth;
  const int64_t low = nominal.up < nominal.down ? nominal.up : nominal.down;
  f->late = static_cast<int64_t>(nominal.delay_in) * low >= w * nominal.down ? 0 : 1;
  f->taps = f->late != 0 ? (nominal.taps + 1 + 7) / 8 * 8 : nominal.taps;
  // A one-part table's fine rows keep one part: at MEDIUM their rounding,
  // which off the grid becomes noise across the band, stays near -80 dB,
  // and a second part would cost a third dot product per output.
  f->parts = nominal.parts;
  f->row_stride = f->taps * (f->parts + 1);
  const std::size_t values = static_cast<std::size_t>(f->k) * nominal.up * f->row_stride;
  f->rows = static_cast<int16_t*>(std::calloc(values, sizeof(int16_t)));
  f->bytes = sizeof(HqFine) + values * sizeof(int16_t);
  if (f->rows == nullptr || !hq_fine_fill(nominal, f)) {
    fine_destroy(f);
    return nullptr;
  }
  return f;
}

}  // namespace

const HqFine* hq_fine_acquire(const HqTable& nominal) {
  return g_fines.acquire(
      [&](const HqFine& f) {
        return f.up == nominal.up && f.down == nominal.down && f.quality == nominal.quality;
      },
      [&] { return fine_build(nominal); });
}

void hq_fine_release(const HqFine* fine) { g_fines.release(fine, fine_destroy); }

HqStep hq_adjusted_step(int32_t up, int32_t down, int32_t ppb) {
  // M 2^32 10^9 / D units, D = 10^9 + ppb: q = M 10^9 / D exactly, then the
  // remainder's 32 fraction bits and what is left of it over D.
  const uint64_t den = static_cast<uint64_t>(kHqPpbDen + ppb);
  const uint64_t a = static_cast<uint64_t>(down) * static_cast<uint64_t>(kHqPpbDen);
  const uint64_t q = a / den;
  const uint64_t r = (a % den) << 32;  // < 2^62
  const uint64_t units = (q << 32) + r / den;
  const uint64_t unit = static_cast<uint64_t>(up) << 32;
  HqStep st;
  st.step_int = static_cast<int64_t>(units / unit);
  st.step_frac = units % unit;
  st.step_rem = r % den;
  st.step_den = den;
  return st;
}

int32_t hq_set_adjust(HqConverter* s, int32_t ppb) {
  if (s->copying != 0) {
    if (ppb == 0) {
      return 0;
    }
    // Equal rates leave the copy: in a running stream the next output is the
    // next input frame through the filter, centred delay_in frames behind its
    // window's newest frame, so the output goes on without a jump (delay_in
    // frames come later); before any input the filter starts like any other.
    s->copying = 0;
    s->pos_int = s->started != 0 ? s->table->delay_in : 0;
    s->pos_frac = 0;
    s->pos_rem = 0;
  }
  const HqStep st = hq_adjusted_step(s->table->up, s->table->down, ppb);
  // The position's remainder keeps its value in the new denominator.
  s->pos_rem = s->step_den != 0 ? s->pos_rem * st.step_den / s->step_den : 0;
  if (s->pos_rem >= st.step_den) {
    s->pos_rem = st.step_den - 1;
  }
  s->step_int = st.step_int;
  s->step_frac = st.step_frac;
  s->step_rem = st.step_rem;
  s->step_den = st.step_den;
  s->adjust_ppb = ppb;
  return 0;
}

// Used by hq_describe: output frames per input frame in force, reduced.
void hq_ratio_in_force(const HqConverter* s, int64_t* num, int64_t* den) {
  const int64_t n = static_cast<int64_t>(s->head.out_rate) * (kHqPpbDen + s->adjust_ppb);
  const int64_t d = static_cast<int64_t>(s->head.in_rate) * kHqPpbDen;
  const int64_t g = std::gcd(n, d);
  *num = n / g;
  *den = d / g;
}

}  // namespace res
