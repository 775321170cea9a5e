// SPDX-License-Identifier: MIT
#include "hq/hq_table.h"

#include <cstdlib>
#include <cstring>

#include "core/res_shared_cache.h"
#include "hq/hq_drift.h"
#include "hq/hq_prototype.h"

namespace res {
namespace {

constexpr std::size_t kHqRowAlign = 64;

SharedCache<HqTable> g_tables;  // every converter's nominal rows

int64_t ceil_div(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// a / b rounded to nearest, halves away from zero (b > 0).
int64_t div_round(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

struct Proto {
  const int32_t* side;
  int32_t half_width;
};

Proto proto_of(int32_t quality) {
  if (quality == kHqHigh) {
    return {kHqProtoHigh, kHqHighHalfWidth};
  }
  return {kHqProtoMedium, kHqMediumHalfWidth};
}

// h(num / den) of the prototype in Q30, num in units of 1/P of a lower-rate
// period, by linear interpolation between the two neighbouring entries.
int64_t proto_at(const Proto& pr, int64_t num, int64_t den) {
  const int64_t idx = num / den;
  if (idx >= static_cast<int64_t>(pr.half_width) * kHqPointsPerUnit) {
    return 0;
  }
  const int64_t rem = num % den;
  const int64_t a = pr.side[idx];
  const int64_t b = pr.side[idx + 1];
  return a + div_round((b - a) * rem, den);
}

// Fills the rows (Q30 values, before quantisation) of phase p.
void phase_values(const Proto& pr, const HqTable& t, int32_t p, int64_t* v) {
  const int64_t up = t.up, down = t.down;
  const int64_t low = up < down ? up : down;  // f_low / gcd
  const int64_t den = up * down;
  for (int32_t m = 0; m < t.taps; ++m) {
    const int64_t age = t.taps - 1 - m;  // frames before the newest frame of the window
    // Distance from the output's position to this frame, in 1/L input frames,
    // scaled to 1/P lower-rate periods: |(age - c) L + p| * low * P / (L M).
    const int64_t tau_l = (age - t.delay_in) * up + p;
    const int64_t val = proto_at(pr, abs64(tau_l) * low * kHqPointsPerUnit, den);
    // Falling pairs stretch the kernel by M/L and scale it by L/M.
    v[m] = div_round(val * low, down);
  }
}

// Q30 -> Q(14 + k) with unit gain for every row: the rounding remainder goes
// to the largest tap.
void round_row(int32_t k, int32_t taps, const int64_t* v, int64_t* q) {
  const int64_t one = int64_t{1} << (14 + k);
  int64_t sum = 0;
  int32_t peak = 0;
  for (int32_t m = 0; m < taps; ++m) {
    q[m] = div_round(v[m], int64_t{1} << (16 - k));
    sum += q[m];
    if (abs64(q[m]) > abs64(q[peak])) {
      peak = m;
    }
  }
  q[peak] += one - sum;
}

// Taps [first, end) of a row carry a high part, hi = q / 2^k rounded, and the
// low part the remainder; the others (|q| <= 32767) carry q in the low part
// alone, so that their high part is zero.
int64_t hi_of(int64_t q, int32_t k) { return k == 0 ? q : (q + (int64_t{1} << (k - 1))) >> k; }

bool quantise(const HqTable& t, int32_t first, int32_t end, const int64_t* q, int16_t* hi,
              int16_t* lo) {
  const int32_t k = t.lo_bits;
  int64_t sum_hi = 0, sum_lo = 0;
  for (int32_t m = 0; m < t.taps; ++m) {
    const bool split = lo == nullptr || (m >= first && m < end);
    const int64_t h = split ? hi_of(q[m], k) : 0;
    const int64_t l = q[m] - h * (int64_t{1} << k);
    if (h > 32767 || h < -32767 || l > 32767 || l < -32767) {
      return false;
    }
    hi[m] = static_cast<int16_t>(h);
    if (lo != nullptr) {
      lo[m] = static_cast<int16_t>(l);
    }
    sum_hi += abs64(h);
    sum_lo += abs64(l);
  }
  // Each part alone, and hi + (lo >> k) + 2^13 of the rounding, stay inside
  // the signed 32-bit range for any 16-bit input.
  return sum_hi <= 65535 && sum_lo <= 65535 && (sum_hi << k) + sum_lo <= (int64_t{65534} << k);
}

bool fill_rows(HqTable* t, int32_t first, int32_t end, int64_t* v, int64_t* q) {
  const Proto pr = proto_of(t->quality);
  for (int32_t p = 0; p < t->up; ++p) {
    int16_t* row = t->rows + static_cast<std::size_t>(p) * t->row_stride;
    phase_values(pr, *t, p, v);
    round_row(t->lo_bits, t->taps, v, q);
    if (!quantise(*t, first, end, q, row, t->parts == 2 ? row + t->taps : nullptr)) {
      return false;
    }
  }
  return true;
}

// The span of 8-tap blocks [first, end) that takes the high parts of the
// rows at t->lo_bits: every tap too large for the low part alone inside it,
// then widened one block at a time, on the side whose adjacent block holds
// more of the worst row's magnitude, until every row's low part fits its
// bound. false when even the whole row does not fit. cost holds 2 * up *
// taps / 8 values: per row and block, the low part's magnitude sum with the
// block outside the span and inside it (capped: only sums up to 65535 matter).
bool choose_hi_span(HqTable* t, int64_t* v, int64_t* q, int32_t* cost, int32_t* first,
                    int32_t* end) {
  constexpr int64_t kCap = int64_t{1} << 24;
  const Proto pr = proto_of(t->quality);
  const int32_t k = t->lo_bits;
  const int32_t blocks = t->taps / 8;
  int32_t a = blocks, b = 0;
  for (int32_t p = 0; p < t->up; ++p) {
    phase_values(pr, *t, p, v);
    round_row(k, t->taps, v, q);
    int32_t* c = cost + static_cast<std::size_t>(p) * 2 * blocks;
    for (int32_t n = 0; n < blocks; ++n) {
      int64_t alone = 0, split = 0;
      for (int32_t m = 8 * n; m < 8 * n + 8; ++m) {
        alone += abs64(q[m]);
        split += abs64(q[m] - hi_of(q[m], k) * (int64_t{1} << k));
        if (abs64(q[m]) > 32767) {
          a = n < a ? n : a;
          b = n + 1 > b ? n + 1 : b;
        }
      }
      c[2 * n] = static_cast<int32_t>(alone < kCap ? alone : kCap);
      c[2 * n + 1] = static_cast<int32_t>(split < kCap ? split : kCap);
    }
  }
  if (b == 0) {
    a = b = blocks / 2;
  }
  for (;;) {
    // The row whose low part is largest with this span.
    int64_t worst = 0;
    const int32_t* wc = cost;
    for (int32_t p = 0; p < t->up; ++p) {
      const int32_t* c = cost + static_cast<std::size_t>(p) * 2 * blocks;
      int64_t sum = 0;
      for (int32_t n = 0; n < blocks; ++n) {
        sum += c[2 * n + (n >= a && n < b ? 1 : 0)];
      }
      if (sum > worst) {
        worst = sum;
        wc = c;
      }
    }
    if (worst <= 65535) {
      break;
    }
    if (a == 0 && b == blocks) {
      return false;
    }
    const int32_t left = a > 0 ? wc[2 * (a - 1)] : 0;
    const int32_t right = b < blocks ? wc[2 * b] : 0;
    if (b == blocks || (a > 0 && left >= right)) {
      --a;
    } else {
      ++b;
    }
  }
  *first = 8 * a;
  *end = 8 * b;
  return true;
}

// The fewest low-part bits that keep the rounding of the coefficients well
// below the HIGH floor; fewer bits let larger tail taps live in the low part
// alone, so that the high part covers fewer blocks. The rounding errors
// (steps of 2^-(14 + k)) are white over the L rows: as noise in every output
// they come to about 2^-(14 + k) * sqrt(taps / 12) of the signal, and as the
// images (rising) or aliases (falling) of a tone, which the L rows share, to
// that over sqrt(L). On rising pairs three bits on 48 taps hold the first
// near -93 dB, and four bits at 2 phases (or three at 8) the second near
// -94 dB of the tone: k is the smallest with 4^k >= 64 * taps / 48 and
// 4^k * L >= 512 * taps / 48. Falling pairs take one bit more: their
// stopband folds back from more places, and a near-unity fall shows the
// noise more than the rise beside it. Fewer bits would show first in the
// image rejection of the smallest L and in the THD+N of near-unity ratios.
int32_t wanted_lo_bits(const HqTable& t) {
  const int64_t extra = t.up < t.down ? 4 : 1;
  int32_t k = 1;
  while (k < 15 && ((int64_t{48} << (2 * k)) < 64 * extra * t.taps ||
                    (int64_t{48} << (2 * k)) * t.up < 512 * extra * t.taps)) {
    ++k;
  }
  return k;
}

// The narrowest span of whole 8-tap blocks outside which every row's high
// part is zero.
void set_hi_span(HqTable* t) {
  if (t->parts != 2) {
    return;
  }
  int32_t first = t->taps, end = 0;
  for (int32_t p = 0; p < t->up; ++p) {
    const int16_t* hi = t->rows + static_cast<std::size_t>(p) * t->row_stride;
    for (int32_t m = 0; m < t->taps; ++m) {
      if (hi[m] != 0) {
        first = m < first ? m : first;
        end = m + 1 > end ? m + 1 : end;
      }
    }
  }
  if (end == 0) {
    first = 0;
  }
  t->hi_first = first / 8 * 8;
  t->hi_end = (end + 7) / 8 * 8;
}

}  // namespace

bool hq_table_shape(int32_t up, int32_t down, int32_t quality, HqTable* s) {
  if (up < 1 || down < 1 || up > kHqMaxUp) {
    return false;
  }
  std::memset(s, 0, sizeof *s);
  const Proto pr = proto_of(quality);
  const int64_t low = up < down ? up : down;
  // Support of the kernel: |tau| < W M / low input frames. The window centre
  // c is the smallest delay that keeps the oldest frame any phase needs
  // inside the window: c >= W M / low - 1 / L.
  const int64_t w = pr.half_width;
  const int64_t c = ceil_div(w * down * up - low, low * up);
  const int64_t n = c + ceil_div(w * down, low);
  const int64_t taps = (n + 7) / 8 * 8;
  if (taps > 4096) {
    return false;
  }
  s->quality = quality;
  s->up = up;
  s->down = down;
  s->taps = static_cast<int32_t>(taps);
  s->delay_in = static_cast<int32_t>(c);
  // MEDIUM keeps one 16-bit part while the rounding spur of its coefficients,
  // about 2^-14 * sqrt(taps / (12 L)) of the tone, stays near -86 dB or below, and
  // while the kernel's peak (L/M on falling pairs) is at least one half: a
  // smaller kernel would lose more of its tails to the rounding in every row
  // alike, which is a shorter window, not noise. HIGH always takes two.
  s->parts = quality == kHqMedium && taps <= 8 * static_cast<int64_t>(up) && down <= 2 * up ? 1 : 2;
  s->row_stride = s->taps * s->parts;
  s->hi_first = 0;
  s->hi_end = s->taps;
  s->bytes = sizeof(HqTable) + static_cast<std::size_t>(up) * s->row_stride * sizeof(int16_t);
  return s->bytes <= kHqMaxTableBytes;
}

HqTable* hq_table_build(int32_t up, int32_t down, int32_t quality, bool* no_memory) {
  *no_memory = false;
  HqTable shape;
  if (!hq_table_shape(up, down, quality, &shape)) {
    return nullptr;
  }
  auto* t = static_cast<HqTable*>(std::calloc(1, sizeof(HqTable)));
  auto* scratch =
      static_cast<int64_t*>(std::calloc(2 * static_cast<std::size_t>(shape.taps), sizeof(int64_t)));
  auto* cost = shape.parts == 2
                   ? static_cast<int32_t*>(std::calloc(
                         static_cast<std::size_t>(up) * 2 * (shape.taps / 8), sizeof(int32_t)))
                   : nullptr;
  if (t != nullptr) {
    *t = shape;
    // Rows start on a cache line, so that no 32-byte load of the first row's
    // high part straddles two lines (nor of any row whose size is a multiple
    // of 32 bytes).
    const std::size_t bytes = static_cast<std::size_t>(up) * t->row_stride * sizeof(int16_t);
    const std::size_t padded = (bytes + kHqRowAlign - 1) / kHqRowAlign * kHqRowAlign;
    t->rows = static_cast<int16_t*>(std::aligned_alloc(kHqRowAlign, padded));
    if (t->rows != nullptr) {
      std::memset(t->rows, 0, padded);
    }
  }
  if (t == nullptr || t->rows == nullptr || scratch == nullptr ||
      (shape.parts == 2 && cost == nullptr)) {
    std::free(scratch);
    std::free(cost);
    hq_table_destroy(t);
    *no_memory = true;
    return nullptr;
  }
  // With two parts: the wanted low part, or the widest narrower one whose
  // magnitude sums stay within bounds in every row, with the high parts on
  // the fewest blocks.
  bool ok = false;
  if (t->parts == 1) {
    ok = fill_rows(t, 0, t->taps, scratch, scratch + t->taps);
  } else {
    for (int32_t k = wanted_lo_bits(*t); k >= 1 && !ok; --k) {
      t->lo_bits = k;
      int32_t first = 0, end = 0;
      ok = choose_hi_span(t, scratch, scratch + t->taps, cost, &first, &end) &&
           fill_rows(t, first, end, scratch, scratch + t->taps);
    }
  }
  std::free(scratch);
  std::free(cost);
  if (!ok) {
    hq_table_destroy(t);
    return nullptr;
  }
  set_hi_span(t);
  return t;
}

void hq_table_destroy(HqTable* t) {
  if (t != nullptr) {
    std::free(t->rows);
    std::free(t);
  }
}

const HqTable* hq_table_acquire(int32_t up, int32_t down, int32_t quality, bool* no_memory) {
  *no_memory = false;
  return g_tables.acquire(
      [&](const HqTable& t) { return t.up == up && t.down == down && t.quality == quality; },
      [&] { return hq_table_build(up, down, quality, no_memory); });
}

void hq_table_release(const HqTable* table) { g_tables.release(table, hq_table_destroy); }

namespace {

// The narrowest span of whole 8-tap blocks outside which the part at
// offset `at` of every one of `count` rows (stride values apart) is zero;
// first = end = 0 when it is zero everywhere.
void zero_outside(const int16_t* rows, int32_t count, int32_t stride, int32_t at, int32_t taps,
                  int32_t* first, int32_t* end) {
  int32_t a = taps, b = 0;
  for (int32_t p = 0; p < count; ++p) {
    const int16_t* part = rows + static_cast<std::size_t>(p) * stride + at;
    for (int32_t m = 0; m < taps; ++m) {
      if (part[m] != 0) {
        a = m < a ? m : a;
        b = m + 1 > b ? m + 1 : b;
      }
    }
  }
  *first = b == 0 ? 0 : a / 8 * 8;
  *end = (b + 7) / 8 * 8;
}

// The difference rows' span: from the high parts' span [first, end), widened
// one block at a time on the side whose adjacent block holds more of the
// worst row's left-out magnitude, until in every row the differences left
// out sum to at most 2^-16 of the unit gain 2^(14 + lo_bits), counted in
// their unit 2^d_shift. The differences outside it are then set to zero.
void trim_differences(HqFine* f, int32_t first, int32_t end) {
  const int32_t nrows = f->k * f->up, taps = f->taps, blocks = taps / 8;
  const int32_t at = f->parts * taps;
  int32_t a = first / 8, b = end / 8;
  if (b <= a) {
    a = blocks / 2;
    b = a;
  }
  auto block_sum = [&](const int16_t* d, int32_t n) {
    int64_t sum = 0;
    for (int32_t m = 8 * n; m < 8 * n + 8; ++m) {
      sum += abs64(d[m]);
    }
    return sum;
  };
  for (;;) {
    int64_t worst = 0;
    const int16_t* wd = nullptr;
    for (int32_t p = 0; p < nrows; ++p) {
      const int16_t* d = f->rows + static_cast<std::size_t>(p) * f->row_stride + at;
      int64_t sum = 0;
      for (int32_t n = 0; n < blocks; ++n) {
        sum += n >= a && n < b ? 0 : block_sum(d, n);
      }
      if (sum > worst) {
        worst = sum;
        wd = d;
      }
    }
    // sum 2^d_shift <= 2^(14 + lo_bits - 16)
    if (wd == nullptr || (worst << (f->d_shift + 2)) <= (int64_t{1} << f->lo_bits)) {
      break;
    }
    const int64_t left = a > 0 ? block_sum(wd, a - 1) : -1;
    const int64_t right = b < blocks ? block_sum(wd, b) : -1;
    if (left >= right) {
      --a;
    } else {
      ++b;
    }
  }
  for (int32_t p = 0; p < nrows; ++p) {
    int16_t* d = f->rows + static_cast<std::size_t>(p) * f->row_stride + at;
    for (int32_t m = 0; m < taps; ++m) {
      d[m] = m >= 8 * a && m < 8 * b ? d[m] : 0;
    }
  }
  f->d_first = 8 * a;
  f->d_end = 8 * b;
}

}  // namespace

// Fine rows (hq_drift.h): the nominal rows' design at k L phases, on the
// nominal window or (late) one whose newest frame is one after it, rows
// 0 .. k L (the last one only for the difference row before it, if any).
// Two parts take the nominal rows' layout: the high parts on the fewest
// blocks, at one low-part bit more than the nominal table's (or the most
// below it that keep the bounds; should none fit, the high parts span the
// row at the most bits that do). The extra bit: the nominal rows' rounding
// errors are shared by every output of a phase and show as images of a
// tone, while the fine rows' differ from row to row and, off the grid,
// become noise in every output; at the nominal bits a 1 kHz tone's residual
// after a +-1000 ppm step rises about 0.7 dB, at one more about 0.2 dB,
// against rows of twelve bits.
bool hq_fine_fill(const HqTable& nominal, HqFine* f) {
  const Proto pr = proto_of(nominal.quality);
  const int32_t nrows = f->k * nominal.up;
  const std::size_t taps = static_cast<std::size_t>(f->taps);
  const std::size_t blocks = taps / 8;
  // Plain allocations that report failure: nothing here may throw, since the
  // caller returns through the C interface.
  auto* scratch = static_cast<int64_t*>(
      std::calloc((static_cast<std::size_t>(nrows) + 3) * taps, sizeof(int64_t)));
  auto* cost = f->parts == 2 ? static_cast<int32_t*>(std::calloc(
                                   static_cast<std::size_t>(nrows) * 2 * blocks, sizeof(int32_t)))
                             : nullptr;
  if (scratch == nullptr || (f->parts == 2 && cost == nullptr)) {
    std::free(scratch);
    std::free(cost);
    return false;
  }
  int64_t* v = scratch;
  int64_t* q = scratch + taps;
  int64_t* full = scratch + 2 * taps;  // nrows + 1 rows of coefficients
  // Only the design fields: the shared table's count and link change under
  // the tables' lock while this runs.
  HqTable t{};
  t.quality = nominal.quality;
  t.up = nrows;
  t.down = f->k * nominal.down;
  t.taps = f->taps;
  t.delay_in = nominal.delay_in + f->late;
  t.parts = f->parts;
  // Rows 0 .. nrows - 1 at lo_bits k with the high parts on [first, end).
  auto fill = [&](int32_t k, int32_t first, int32_t end) {
    t.lo_bits = k;
    bool ok = true;
    for (int32_t p = 0; p <= nrows && ok; ++p) {
      phase_values(pr, t, p, v);
      round_row(k, t.taps, v, q);
      if (p < nrows) {
        int16_t* row = f->rows + static_cast<std::size_t>(p) * f->row_stride;
        ok = quantise(t, first, end, q, row, f->parts == 2 ? row + taps : nullptr);
      }
      std::memcpy(full + static_cast<std::size_t>(p) * taps, q, taps * sizeof(int64_t));
    }
    return ok;
  };
  bool ok = false;
  if (f->parts == 1) {
    ok = fill(0, 0, t.taps);
  } else {
    for (int32_t k = nominal.lo_bits + 1; k >= 1 && !ok; --k) {
      t.lo_bits = k;
      int32_t first = 0, end = 0;
      ok = choose_hi_span(&t, v, q, cost, &first, &end) && fill(k, first, end);
    }
    for (int32_t k = 15; k >= 1 && !ok; --k) {
      ok = fill(k, 0, t.taps);
    }
  }
  if (ok) {
    f->lo_bits = t.lo_bits;
    f->hi_first = 0;
    f->hi_end = f->taps;
    if (f->parts == 2) {
      zero_outside(f->rows, nrows, f->row_stride, 0, f->taps, &f->hi_first, &f->hi_end);
    }
    f->d_first = 0;
    f->d_end = f->taps;
  }
  if (ok) {
    // The narrowest unit of the difference rows whose magnitudes fit.
    ok = false;
    for (int32_t j = 0; j < 31 && !ok; ++j) {
      ok = true;
      for (int32_t p = 0; p < nrows && ok; ++p) {
        const int64_t* a = full + static_cast<std::size_t>(p) * taps;
        int16_t* d = f->rows + static_cast<std::size_t>(p) * f->row_stride + f->parts * taps;
        int64_t sum = 0;
        for (std::size_t m = 0; m < taps && ok; ++m) {
          const int64_t dv = div_round(a[m + taps] - a[m], int64_t{1} << j);
          sum += abs64(dv);
          ok = dv <= 32767 && dv >= -32767 && sum <= 65535;
          d[m] = static_cast<int16_t>(ok ? dv : 0);
        }
      }
      f->d_shift = j;
    }
    if (ok && f->parts == 2) {
      trim_differences(f, f->hi_first, f->hi_end);
    }
  }
  std::free(scratch);
  std::free(cost);
  return ok;
}

}  // namespace res
