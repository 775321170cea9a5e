// SPDX-License-Identifier: MIT
// Generator of the polyphase engine's constant tables and of the coefficient
// arrays of the external library libmulo_RES_ext.so.
//
//   gen_polyphase_tables --out <dir>
//
// writes <dir>/src/polyphase/tables/*.cpp and <dir>/ext/*.cpp. With the
// project root as <dir> it refreshes the committed sources; the regeneration
// test writes into a scratch directory and compares byte for byte.
//
// Before writing anything it
//  - fits the 16-tap prototype to every fixed 16-tap coefficient (the five
//    short tables and the fixed rows of the two long ones) and stops unless
//    the fit reproduces all of them exactly and is the known cutoff 0.93 with an
//    80 dB window;
//  - fits the 8-tap prototype of the 48000/48000 table to its two fixed
//    rows, again demanding an exact reproduction;
//  - builds the long tables from the fitted prototypes (fixed rows kept as
//    they stand), balances every row pair to the gain of the fixed pair,
//    and checks every table it emits for the properties the engine relies on.
// Any failed check prints what failed and exits with status 1.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "fixed_rows.h"
#include "prototype.h"

namespace gen {
namespace {

constexpr int kUnity = 32768;
// Rows r and L-1-r together must stay below unity by at most 0.1 %.
constexpr int kMaxDeficit = 32;

[[noreturn]] void fail(const std::string& what) {
  std::cerr << "gen_polyphase_tables: FAILED: " << what << "\n";
  std::exit(1);
}

// ---------------------------------------------------------------------------
// Fixed rows as (table rows, row index, values) for fitting and checks.

struct FixedRow {
  const char* table;
  int rows;  // rows of the table the row belongs to
  int row;
  const int16_t* values;
};

template <int R, int T>
void add_full_table(std::vector<FixedRow>& out, const char* name, const int16_t (&t)[R][T]) {
  for (int r = 0; r < R; ++r) {
    out.push_back({name, R, r, t[r]});
  }
}

std::vector<FixedRow> fixed_16_tap() {
  std::vector<FixedRow> rows;
  add_full_table(rows, "8_16", kFixed8_16);
  add_full_table(rows, "8_12", kFixed8_12);
  add_full_table(rows, "8_32", kFixed8_32);
  add_full_table(rows, "8_48", kFixed8_48);
  add_full_table(rows, "12_32", kFixed12_32);
  rows.push_back({"8_11", 441, 0, kFixed8_11First});
  rows.push_back({"8_11", 441, 440, kFixed8_11Last});
  rows.push_back({"11_12", 160, 0, kFixed11_12First});
  rows.push_back({"11_12", 160, 159, kFixed11_12Last});
  return rows;
}

std::vector<FixedRow> fixed_48_48() {
  return {{"48_48", 64, 0, kFixed48_48First}, {"48_48", 64, 63, kFixed48_48Last}};
}

// ---------------------------------------------------------------------------
// Fitting: the family's parameters are searched on the grid a designer picks
// them from (cutoff in steps of 0.001, attenuation in whole dB).

int count_mismatches(const Prototype& p, const std::vector<FixedRow>& rows, int give_up_above) {
  int bad = 0;
  for (const FixedRow& pr : rows) {
    for (int j = 0; j < p.taps; ++j) {
      if (prototype_coef(p, pr.rows, pr.row, j) != pr.values[j]) {
        if (++bad > give_up_above) {
          return bad;
        }
      }
    }
  }
  return bad;
}

struct Fit {
  Prototype proto;
  int mismatches;
  int exact_points;  // grid points that reproduce every value
};

Fit fit_prototype(const std::vector<FixedRow>& rows, int taps) {
  Fit best{{0.0, 0.0, taps}, 1 << 30, 0};
  for (int c = 800; c <= 999; ++c) {
    for (int a = 40; a <= 120; ++a) {
      const Prototype p{c / 1000.0, static_cast<double>(a), taps};
      const int bad = count_mismatches(p, rows, best.mismatches);
      if (bad == 0) {
        ++best.exact_points;
      }
      if (bad < best.mismatches) {
        best.proto = p;
        best.mismatches = bad;
      }
    }
  }
  return best;
}

void report_mismatches(const Prototype& p, const std::vector<FixedRow>& rows) {
  for (const FixedRow& pr : rows) {
    for (int j = 0; j < p.taps; ++j) {
      const int16_t v = prototype_coef(p, pr.rows, pr.row, j);
      if (v != pr.values[j]) {
        std::cerr << "  table " << pr.table << " row " << pr.row << " tap " << j << ": fixed "
                  << pr.values[j] << ", prototype " << v << " ("
                  << prototype_q15(p, pr.rows, pr.row, j) << ")\n";
      }
    }
  }
}

Fit fit_and_check(const char* what, const std::vector<FixedRow>& rows, int taps) {
  const Fit f = fit_prototype(rows, taps);
  if (f.mismatches != 0) {
    report_mismatches(f.proto, rows);
    fail(std::string(what) + ": no prototype of the family reproduces the fixed rows");
  }
  std::cout << what << ": cutoff " << f.proto.cutoff << ", window " << f.proto.atten_db
            << " dB, reproduces every fixed value (" << f.exact_points << " exact grid point(s))\n";
  return f;
}

// ---------------------------------------------------------------------------
// Tables.

struct CoefTable {
  std::string name;  // exported symbol
  int rows = 0;
  int taps = 0;
  std::vector<int16_t> v;          // row after row
  std::vector<double> exact;       // unrounded prototype values (empty: a fixed table)
  std::vector<bool> fixed;         // rows taken from the fixed rows
  int target_deficit = 0;          // 32768 minus every pair's sum (generated tables)
  std::vector<double> scaled;      // unrounded values after balancing
  std::vector<double> pair_scale;  // per row: scale its pair took in balancing

  int16_t& at(int r, int j) { return v[static_cast<size_t>(r * taps + j)]; }
  int16_t at(int r, int j) const { return v[static_cast<size_t>(r * taps + j)]; }
  double exact_at(int r, int j) const { return exact[static_cast<size_t>(r * taps + j)]; }
  int row_sum(int r) const {
    int s = 0;
    for (int j = 0; j < taps; ++j) {
      s += at(r, j);
    }
    return s;
  }
  // 32768 minus the sum of rows r and L-1-r (the row alone counts twice when
  // it is its own mirror).
  int pair_deficit(int r) const { return kUnity - row_sum(r) - row_sum(rows - 1 - r); }
};

template <int R, int T>
CoefTable fixed_table(const std::string& name, const int16_t (&t)[R][T]) {
  CoefTable tab;
  tab.name = name;
  tab.rows = R;
  tab.taps = T;
  for (int r = 0; r < R; ++r) {
    tab.v.insert(tab.v.end(), t[r], t[r] + T);
  }
  tab.fixed.assign(R, true);
  return tab;
}

CoefTable sampled_table(const std::string& name, const Prototype& p, int rows) {
  CoefTable tab;
  tab.name = name;
  tab.rows = rows;
  tab.taps = p.taps;
  tab.fixed.assign(static_cast<size_t>(rows), false);
  for (int r = 0; r < rows; ++r) {
    for (int j = 0; j < p.taps; ++j) {
      const double e = prototype_q15(p, rows, r, j);
      tab.exact.push_back(e);
      tab.v.push_back(static_cast<int16_t>(std::floor(e)));
    }
  }
  return tab;
}

void set_fixed_row(CoefTable& tab, int r, const int16_t* values) {
  for (int j = 0; j < tab.taps; ++j) {
    tab.at(r, j) = values[j];
  }
  tab.fixed[static_cast<size_t>(r)] = true;
}

// Sum of the unrounded values of rows r and L-1-r (a row that is its own
// mirror counts twice).
double exact_pair_sum(const CoefTable& tab, int r) {
  const int s = tab.rows - 1 - r;
  double e = 0.0;
  for (int j = 0; j < tab.taps; ++j) {
    e += tab.exact_at(r, j) + tab.exact_at(s, j);
  }
  return e;
}

// Gives every pair of rows (r, L-1-r) that is not fixed the same gain:
// the pair sum 32768 - target_deficit, so that a constant input comes out
// constant whatever the phase. The prototype's own pair sums ripple slightly
// with the phase (by the window's leakage), so each pair's unrounded values
// are first scaled to the reference sum `ref_sum` (the unrounded sum of the
// fixed pair, or unity); they are then rounded down and the units still
// missing from the target go, one each, to the coefficients whose rounding
// discarded the most (or, with too many, come from those that discarded the
// least). The nearest coefficient of a row takes only the scaling and the
// rounding down, so that it keeps falling from row to row (verify() checks).
void balance_pairs(CoefTable& tab, double ref_sum, int target_deficit) {
  tab.target_deficit = target_deficit;
  tab.scaled = tab.exact;
  tab.pair_scale.assign(static_cast<size_t>(tab.rows), 1.0);
  for (int r = 0; r <= (tab.rows - 1) / 2; ++r) {
    const int s = tab.rows - 1 - r;
    const bool fixed_r = tab.fixed[static_cast<size_t>(r)];
    if (fixed_r != tab.fixed[static_cast<size_t>(s)]) {
      fail(tab.name + ": a fixed row whose mirror is not fixed");
    }
    if (fixed_r) {
      continue;
    }
    const bool self = (r == s);
    const double k = ref_sum / exact_pair_sum(tab, r);
    tab.pair_scale[static_cast<size_t>(r)] = k;
    tab.pair_scale[static_cast<size_t>(s)] = k;
    for (int row = r; row <= s; row += (self ? 1 : s - r)) {
      for (int j = 0; j < tab.taps; ++j) {
        const size_t i = static_cast<size_t>(row * tab.taps + j);
        tab.scaled[i] = tab.exact[i] * k;
        tab.v[i] = static_cast<int16_t>(std::floor(tab.scaled[i]));
      }
    }
    const int excess = tab.pair_deficit(r) - target_deficit;
    // A row that is its own mirror changes the pair sum by two per unit; an
    // odd remainder is left below unity (deficit target + 1).
    const int units = self ? (excess >= 0 ? excess / 2 : -((1 - excess) / 2)) : excess;
    struct Cand {
      double rem;
      int row;
      int tap;
    };
    std::vector<Cand> cands;
    for (int row = r; row <= s; row += (self ? 1 : s - r)) {
      for (int j = 1; j < tab.taps; ++j) {
        const size_t i = static_cast<size_t>(row * tab.taps + j);
        cands.push_back({tab.scaled[i] - tab.v[i], row, j});
      }
    }
    const bool add = units > 0;
    std::stable_sort(cands.begin(), cands.end(), [add](const Cand& x, const Cand& y) {
      return add ? x.rem > y.rem : x.rem < y.rem;
    });
    const size_t n = static_cast<size_t>(std::abs(units));
    if (n > cands.size()) {
      fail(tab.name + ": pair " + std::to_string(r) + " cannot reach the target gain");
    }
    for (size_t q = 0; q < n; ++q) {
      int16_t& c = tab.at(cands[q].row, cands[q].tap);
      c = static_cast<int16_t>(c + (add ? 1 : -1));
    }
  }
}

// The properties the engine relies on, checked on every emitted table.
void verify(const CoefTable& tab) {
  const std::string& n = tab.name;
  if (tab.v.size() != static_cast<size_t>(tab.rows * tab.taps)) {
    fail(n + ": wrong element count");
  }
  for (int r = 0; r < tab.rows; ++r) {
    const int d = tab.pair_deficit(r);
    if (d < 1 || d > kMaxDeficit) {
      fail(n + ": rows " + std::to_string(r) + " and their mirror sum to " +
           std::to_string(kUnity - d));
    }
    if (!tab.exact.empty()) {
      const bool self = (r == tab.rows - 1 - r);
      if (d != tab.target_deficit && !(self && d == tab.target_deficit + 1)) {
        fail(n + ": pair " + std::to_string(r) + " not balanced (" + std::to_string(d) + ")");
      }
    }
    const int c0 = tab.at(r, 0);
    if (c0 <= 0) {
      fail(n + ": row " + std::to_string(r) + " has a non-positive first coefficient");
    }
    for (int j = 1; j < tab.taps; ++j) {
      if (std::abs(tab.at(r, j)) >= c0) {
        fail(n + ": row " + std::to_string(r) + ": coefficient " + std::to_string(j) +
             " not smaller than the first");
      }
    }
    if (r > 0 && c0 > tab.at(r - 1, 0)) {
      fail(n + ": first coefficient rises at row " + std::to_string(r));
    }
    if (!tab.exact.empty()) {
      // Within 0.2 % of the prototype's scale, and within one unit of the
      // scaled value (two below it where units had to be taken away).
      if (std::abs(tab.pair_scale[static_cast<size_t>(r)] - 1.0) > 0.002) {
        fail(n + ": pair " + std::to_string(r) + " needed a scale far from 1");
      }
      for (int j = 0; j < tab.taps; ++j) {
        const double dev = tab.at(r, j) - tab.scaled[static_cast<size_t>(r * tab.taps + j)];
        if (dev <= -2.0 || dev >= 1.0) {
          fail(n + ": row " + std::to_string(r) + " tap " + std::to_string(j) +
               " strays from the prototype");
        }
      }
    }
  }
}

// Smallest distance of an unrounded value to an integer: how much the
// platform's floating point could move before a coefficient changed.
double rounding_margin(const CoefTable& tab) {
  double m = 1.0;
  for (double e : tab.scaled) {
    const double f = e - std::floor(e);
    m = std::min(m, std::min(f, 1.0 - f));
  }
  return m;
}

// ---------------------------------------------------------------------------
// Phase-step tables.

struct StepTable {
  std::string name;
  int in_rate;
  int out_rate;
  int expect_entries;
};

int rate_of(int khz) {
  switch (khz) {
    case 8:
      return 8000;
    case 11:
      return 11025;
    case 12:
      return 12000;
    case 16:
      return 16000;
    case 22:
      return 22050;
    case 24:
      return 24000;
    case 32:
      return 32000;
    case 44:
      return 44100;
    case 48:
      return 48000;
    default:
      fail("unknown rate " + std::to_string(khz));
  }
}

StepTable step_table(int in_khz, int out_khz, int entries) {
  return {
      "RES_g_res_" + std::to_string(in_khz) + "_" + std::to_string(out_khz) + "_good_nextphasetab",
      rate_of(in_khz), rate_of(out_khz), entries};
}

uint32_t pack_step(uint32_t advance, uint32_t mirror, uint32_t next) {
  return advance | (mirror << 8) | (next << 20);
}

// Entry phi: next phase n = (phi + M) mod L, advance byte 2 * floor((phi + M) / L),
// mirror row L - 1 - n.
std::vector<uint32_t> phase_steps(int in_rate, int out_rate) {
  const int g = std::gcd(in_rate, out_rate);
  const int L = out_rate / g;
  const int M = in_rate / g;
  if (M > L || L > 1280) {
    fail("phase-step table outside the engine's range");
  }
  std::vector<uint32_t> t;
  for (int phi = 0; phi < L; ++phi) {
    const int n = (phi + M) % L;
    const int adv = 2 * ((phi + M) / L);
    t.push_back(pack_step(static_cast<uint32_t>(adv), static_cast<uint32_t>(L - 1 - n),
                          static_cast<uint32_t>(n)));
  }
  return t;
}

// ---------------------------------------------------------------------------
// Emission.

const char kToolName[] = "tools/gen_polyphase_tables";

std::string file_header(const std::string& what) {
  std::ostringstream o;
  o << "// SPDX-License-Identifier: MIT\n"
    << "// " << what << "\n"
    << "//\n"
    << "// Generated by " << kToolName << " - do not edit. Regenerate with\n"
    << "//   cmake --build <build dir> --target regen_polyphase_tables\n"
    << "// (which runs gen_polyphase_tables --out <source dir>).\n";
  return o.str();
}

std::string format_steps(const std::string& name, const std::vector<uint32_t>& t, int in_rate,
                         int out_rate) {
  std::ostringstream o;
  const int g = std::gcd(in_rate, out_rate);
  o << "\n// " << in_rate << " -> " << out_rate << ": L = " << out_rate / g
    << ", M = " << in_rate / g << "\n";
  o << "const uint32_t " << name << "[" << t.size() << "] = {\n";
  char buf[32];
  for (size_t i = 0; i < t.size(); ++i) {
    if (i % 6 == 0) {
      o << "   ";
    }
    std::snprintf(buf, sizeof buf, " 0x%08Xu,", static_cast<unsigned>(t[i]));
    o << buf;
    if (i % 6 == 5 || i + 1 == t.size()) {
      o << "\n";
    }
  }
  o << "};\n";
  return o.str();
}

std::string format_coefs(const CoefTable& tab, const std::string& decl) {
  std::ostringstream o;
  o << decl << " = {\n";
  char buf[32];
  const int width = tab.rows > 999 ? 4 : (tab.rows > 99 ? 3 : (tab.rows > 9 ? 2 : 1));
  for (int r = 0; r < tab.rows; ++r) {
    std::snprintf(buf, sizeof buf, "    /* %*d */", width, r);
    o << buf;
    for (int j = 0; j < tab.taps; ++j) {
      std::snprintf(buf, sizeof buf, " %6d,", tab.at(r, j));
      o << buf;
    }
    o << "\n";
  }
  o << "};\n";
  return o.str();
}

std::string good_decl(const CoefTable& tab) {
  return "const int16_t " + tab.name + "[" + std::to_string(tab.rows * tab.taps) + "]";
}

struct OutFile {
  std::string path;  // relative to the output root
  std::string text;
};

void write_all(const std::filesystem::path& root, const std::vector<OutFile>& files) {
  for (const OutFile& f : files) {
    const std::filesystem::path p = root / f.path;
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    if (ec) {
      fail("cannot create " + p.parent_path().string() + ": " + ec.message());
    }
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << f.text;
    out.close();
    if (!out) {
      fail("cannot write " + p.string());
    }
    std::cout << "wrote " << f.path << "\n";
  }
}

// ---------------------------------------------------------------------------

int run(const std::filesystem::path& root) {
  // 16-tap family: fit to every fixed value, and demand the known member.
  const std::vector<FixedRow> pub16 = fixed_16_tap();
  const Fit fit16 = fit_and_check("16-tap prototype", pub16, 16);
  const Prototype kGood16{0.93, 80.0, 16};
  if (count_mismatches(kGood16, pub16, 1 << 30) != 0) {
    report_mismatches(kGood16, pub16);
    fail("cutoff 0.93 with an 80 dB window no longer reproduces the fixed 16-tap values");
  }
  if (std::abs(fit16.proto.cutoff - kGood16.cutoff) > 1e-9 ||
      fit16.proto.atten_db != kGood16.atten_db) {
    fail("the fitted 16-tap prototype is not cutoff 0.93 with an 80 dB window");
  }
  // 8-tap member of the 48000/48000 table, fitted to its two fixed rows.
  const Fit fit48 = fit_and_check("48000/48000 8-tap prototype", fixed_48_48(), 8);

  // Prototype of the ten mid tables (8 taps), ours to choose: with half the
  // taps the transition band is twice as wide, so the window is relaxed to
  // 60 dB and the cutoff lowered to 0.88 of the input Nyquist frequency. That
  // keeps the response at the input Nyquist frequency where the 16-tap design
  // has it (about -20 dB), gives about 60 dB from 1.15 times the input Nyquist
  // frequency up, and stays flat within 0.2 dB up to 0.7 of it.
  const Prototype kMid8{0.88, 60.0, 8};

  // Short tables: the fixed values, which the fit above reproduces exactly.
  std::vector<CoefTable> short_tabs;
  short_tabs.push_back(fixed_table("RES_g_res_8_12_good_filttab", kFixed8_12));
  short_tabs.push_back(fixed_table("RES_g_res_8_16_good_filttab", kFixed8_16));
  short_tabs.push_back(fixed_table("RES_g_res_8_24_good_filttab", kFixed8_12));
  short_tabs.push_back(fixed_table("RES_g_res_8_32_good_filttab", kFixed8_32));
  short_tabs.push_back(fixed_table("RES_g_res_8_48_good_filttab", kFixed8_48));
  short_tabs.push_back(fixed_table("RES_g_res_12_16_good_filttab", kFixed8_32));
  short_tabs.push_back(fixed_table("RES_g_res_12_32_good_filttab", kFixed12_32));

  // Long tables: the fitted prototypes sampled at every row, the fixed
  // first and last rows as they stand, the pairs in between balanced.
  std::vector<CoefTable> long_tabs;
  {
    CoefTable t = sampled_table("RES_g_res_8_11_good_filttab", kGood16, 441);
    set_fixed_row(t, 0, kFixed8_11First);
    set_fixed_row(t, 440, kFixed8_11Last);
    long_tabs.push_back(t);
  }
  {
    CoefTable t = sampled_table("RES_g_res_11_12_good_filttab", kGood16, 160);
    set_fixed_row(t, 0, kFixed11_12First);
    set_fixed_row(t, 159, kFixed11_12Last);
    long_tabs.push_back(t);
  }
  {
    CoefTable t = sampled_table("RES_g_res_48_48_good_filttab", fit48.proto, 64);
    set_fixed_row(t, 0, kFixed48_48First);
    set_fixed_row(t, 63, kFixed48_48Last);
    long_tabs.push_back(t);
  }

  // Mid tables of the external library, one per symbol, L rows of 8 taps.
  struct MidSpec {
    const char* name;
    int rows;
  };
  const MidSpec mids[] = {
      {"g_res_8_11_mid_filttab", 441},   {"g_res_8_22_mid_filttab", 441},
      {"g_res_8_44_mid_filttab", 441},   {"g_res_11_12_mid_filttab", 160},
      {"g_res_11_16_mid_filttab", 640},  {"g_res_11_24_mid_filttab", 320},
      {"g_res_11_32_mid_filttab", 1280}, {"g_res_11_48_mid_filttab", 640},
      {"g_res_12_22_mid_filttab", 147},  {"g_res_12_44_mid_filttab", 147},
  };
  std::vector<CoefTable> mid_tabs;
  for (const MidSpec& m : mids) {
    mid_tabs.push_back(sampled_table(m.name, kMid8, m.rows));
  }

  // Long tables: every pair gets the gain of the fixed pair.
  for (CoefTable& t : long_tabs) {
    balance_pairs(t, exact_pair_sum(t, 0), t.pair_deficit(0));
  }
  // Mid tables: unity before rounding, like the prototype; rounded down, 16
  // coefficients per pair lose about 8 units, which is the target.
  constexpr int kMidDeficit = 8;
  for (CoefTable& t : mid_tabs) {
    balance_pairs(t, kUnity, kMidDeficit);
  }
  double margin = 1.0;
  for (const std::vector<CoefTable>* group : {&long_tabs, &mid_tabs}) {
    for (const CoefTable& t : *group) {
      margin = std::min(margin, rounding_margin(t));
    }
  }
  for (const std::vector<CoefTable>* group : {&short_tabs, &long_tabs, &mid_tabs}) {
    for (const CoefTable& t : *group) {
      verify(t);
      std::cout << t.name << ": " << t.rows << " x " << t.taps << ", pair sums "
                << kUnity - t.pair_deficit(0) << "\n";
    }
  }
  std::cout << "smallest distance of a sampled value to an integer: " << margin << "\n";

  // Phase-step tables, by (input kHz, output kHz, entries).
  const StepTable steps[] = {
      step_table(8, 11, 441),  step_table(8, 12, 3),    step_table(8, 16, 2),
      step_table(8, 22, 441),  step_table(8, 24, 3),    step_table(8, 32, 4),
      step_table(8, 44, 441),  step_table(8, 48, 6),    step_table(11, 12, 160),
      step_table(11, 16, 640), step_table(11, 24, 320), step_table(11, 32, 1280),
      step_table(11, 48, 640), step_table(12, 16, 4),   step_table(12, 22, 147),
      step_table(12, 32, 8),   step_table(12, 44, 147),
  };

  std::vector<OutFile> files;
  {
    std::ostringstream o;
    o << file_header("Phase-step tables of the polyphase engine.") << "//\n"
      << "// Entry phi (one per phase, L entries): bits 0-7 twice the input frames\n"
      << "// to advance, 2 * floor((phi + M) / L); bits 8-19 the mirror row L - 1 - n;\n"
      << "// bits 20-31 the next phase n = (phi + M) mod L.\n"
      << "#include \"mulo_res_polyphase_tables.h\"\n";
    for (const StepTable& s : steps) {
      const std::vector<uint32_t> t = phase_steps(s.in_rate, s.out_rate);
      if (static_cast<int>(t.size()) != s.expect_entries) {
        fail(s.name + ": wrong number of entries");
      }
      o << format_steps(s.name, t, s.in_rate, s.out_rate);
    }
    // The 48000/48000 row: one phase whose coefficient table has 64 rows; the
    // future side uses the last of them.
    o << "\n// 48000 -> 48000: L = 1, M = 1; the mirror row is the last of the 64\n"
      << "// rows of RES_g_res_48_48_good_filttab.\n";
    o << "const uint32_t RES_g_res_48_48_nextphasetab[1] = {\n";
    char buf[32];
    std::snprintf(buf, sizeof buf, "    0x%08Xu,\n", static_cast<unsigned>(pack_step(2, 63, 0)));
    o << buf << "};\n";
    files.push_back({"src/polyphase/tables/poly_phase_step_tables.cpp", o.str()});
  }
  {
    std::ostringstream o;
    o << file_header("Short 16-tap coefficient tables of the polyphase engine (Q15).") << "//\n"
      << "// Row r, coefficient j weights the input frame j + (r + 1/2) / L frames\n"
      << "// away, nearest first. The values are the library's fixed rows; the generator\n"
      << "// checks that its 16-tap prototype reproduces every one of them.\n"
      << "#include \"mulo_res_polyphase_tables.h\"\n";
    for (const CoefTable& t : short_tabs) {
      o << "\n// L = " << t.rows << "\n" << format_coefs(t, good_decl(t));
    }
    files.push_back({"src/polyphase/tables/poly_good_short_filttabs.cpp", o.str()});
  }
  {
    std::ostringstream o;
    o << file_header("Long coefficient tables of the polyphase engine (Q15).") << "//\n"
      << "// Row r, coefficient j weights the input frame j + (r + 1/2) / L frames\n"
      << "// away, nearest first. First and last rows are the library's fixed rows;\n"
      << "// the rows between sample the same prototype, rounded down, and each pair\n"
      << "// r, L-1-r is balanced to the sum of the fixed pair.\n"
      << "#include \"mulo_res_polyphase_tables.h\"\n";
    const Prototype* protos[] = {&kGood16, &kGood16, &fit48.proto};
    for (size_t i = 0; i < long_tabs.size(); ++i) {
      const CoefTable& t = long_tabs[i];
      o << "\n// L = " << t.rows << ", " << t.taps << " taps; cutoff " << protos[i]->cutoff << ", "
        << protos[i]->atten_db << " dB window; pairs sum to " << kUnity - t.target_deficit << "\n"
        << format_coefs(t, good_decl(t));
    }
    files.push_back({"src/polyphase/tables/poly_good_long_filttabs.cpp", o.str()});
  }
  {
    std::ostringstream o;
    o << file_header("Mid-quality coefficient tables of libmulo_RES_ext.so (Q15).") << "//\n"
      << "// Eight taps per row, one row per phase of the rate pair that uses the\n"
      << "// table. The prototype: cutoff " << kMid8.cutoff << " of the input Nyquist frequency, "
      << kMid8.atten_db << " dB Kaiser\n"
      << "// window; row r, coefficient j samples it j + (r + 1/2) / L frames away,\n"
      << "// each pair of rows r, L-1-r scaled to unity, rounded down and balanced\n"
      << "// to one sum for every pair. These ten arrays are all the library exports.\n"
      << "#include <cstdint>\n\n"
      << "#define MULO_RES_EXT_API __attribute__((visibility(\"default\")))\n\n"
      << "extern \"C\" {\n";
    for (const CoefTable& t : mid_tabs) {
      o << "MULO_RES_EXT_API extern const int16_t " << t.name << "[" << t.rows << " * 8];\n";
    }
    o << "}\n";
    for (const CoefTable& t : mid_tabs) {
      o << "\n// L = " << t.rows << "; pairs sum to " << kUnity - t.target_deficit << "\n"
        << format_coefs(t, "const int16_t " + t.name + "[" + std::to_string(t.rows) + " * 8]");
    }
    files.push_back({"ext/mulo_res_ext_mid_filttabs.cpp", o.str()});
  }
  write_all(root, files);
  return 0;
}

}  // namespace
}  // namespace gen

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--out") {
    std::cerr << "usage: gen_polyphase_tables --out <dir>\n";
    return 2;
  }
  return gen::run(argv[2]);
}
