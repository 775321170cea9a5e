// SPDX-License-Identifier: MIT
// Generator of the dense filter prototypes of the high-quality engine.
//
//   gen_hq_prototype --out <dir>     writes <dir>/src/hq/hq_prototype_tables.cpp
//   gen_hq_prototype --report        prints each design's ripple and rejection
//
// For each quality, one side of a symmetric low-pass kernel h(t), t in
// lower-rate sample periods, sampled at kPointsPerUnit points per period and
// stored as integers (1.0 = 2^30). The engine turns these into the polyphase
// rows of a rate pair at create time with integer arithmetic only, so the rows
// are the same on every platform; this program is the only place floating
// point touches them.
//
// The kernel is a sum of cubic B-splines on knots 1/kKnotsPerUnit apart,
//   h(t) = sum_k c_k B3(t * D - k),  c_-k = c_k,  |k| <= half_width * D - 2,
// so it is twice continuously differentiable, vanishes with its first two
// derivatives at |t| = half_width, and its response is
//   H(f) = S(f) * P(f) / D,  S(f) = sinc^4(f / D),  P(f) = sum_k c_k cos(2 pi f k / D).
// P has period D; beyond D / 2 the images of P are held down by S (its nulls
// sit on the images' centres), so the design only shapes P on [0, D / 2]:
// H = 1 in the passband, 0 in the stopband, nothing asked of the transition
// band, each quality's band edges being those of its bars. The coefficients
// minimise the largest weighted error (Lawson's iteratively reweighted least
// squares, a fixed number of rounds, each a dense Cholesky solve). The
// stopband weight rises with frequency: the rows sample h at L times the
// input rate, which folds the far stopband back beside the near one, so the
// far stopband is held lower than the edge.
//
// Only +, -, *, / and sqrt are used (all exactly rounded in IEEE double), with
// sine summed as a fixed-length series, so the output does not depend on the
// platform's maths library. The regeneration test runs it and compares the
// file byte for byte with the committed one.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPointsPerUnit = 512;
constexpr int kKnotsPerUnit = 16;   // D
constexpr int kGridPerUnit = 400;   // frequency grid points per unit of the lower rate
constexpr int kRounds = 48;         // Lawson rounds after the first solve
constexpr int kNearWholeGrid = 80;  // 0.2 units
constexpr double kPinWeight = 4.0;  // weight of each held point beside the sum of all others
constexpr double kPi = 3.14159265358979323846;

struct Design {
  const char* name;   // symbol suffix
  int half_width;     // support |t| < half_width lower-rate periods
  int pass_grid;      // passband edge, in grid steps (1 / kGridPerUnit)
  int stop_grid;      // stopband edge, in grid steps
  double stop_ratio;  // passband error allowed per unit of stopband error at its edge
  double rise;        // stopband weight at f units past its edge: 1 + rise * f^2
  double flat;        // passband weight at f: 1 + flat * (1 - f / flat_edge)^2 below flat_edge
  int flat_grid;      // flat_edge, in grid steps
  double near_whole;  // stopband weight within kNearWholeGrid of whole units: 1 + near_whole * v^2,
                      // v falling from 1 there to 0 at that distance
};

// HIGH: passband to 0.45, stopband from 0.55 of the lower rate.
// MEDIUM: passband to 0.40, stopband from 0.60.
constexpr Design kDesigns[] = {{"High", 21, 180, 220, 450.0, 10.0, 3000.0, 80, 10.0},
                               {"Medium", 8, 160, 240, 200.0, 5.0, 30.0, 60, 0.0}};

// sin(pi * m / n) for 0 <= m <= n / 2, by its Taylor series.
double sin_pi_frac(int64_t m, int64_t n) {
  const double x = kPi * static_cast<double>(m) / static_cast<double>(n);
  const double x2 = x * x;
  double term = x;
  double sum = x;
  for (int k = 1; k <= 15; ++k) {
    term = -term * x2 / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

// sin(pi * i / p) for any integer i >= 0.
double sin_pi_ratio(int64_t i, int64_t p) {
  int64_t m = i % (2 * p);
  double sign = 1.0;
  if (m >= p) {
    m -= p;
    sign = -1.0;
  }
  if (2 * m > p) {
    m = p - m;
  }
  return sign * sin_pi_frac(m, p);
}

// Cubic B-spline, support |x| < 2.
double bspline3(double x) {
  const double a = x < 0 ? -x : x;
  if (a < 1.0) {
    return 2.0 / 3.0 - a * a + a * a * a / 2.0;
  }
  if (a < 2.0) {
    const double b = 2.0 - a;
    return b * b * b / 6.0;
  }
  return 0.0;
}

// Solves the symmetric positive definite system a x = b in place (b -> x).
void cholesky_solve(std::vector<double>& a, std::vector<double>& b, int n) {
  for (int j = 0; j < n; ++j) {
    double d = a[static_cast<size_t>(j) * n + j];
    for (int k = 0; k < j; ++k) {
      d -= a[static_cast<size_t>(j) * n + k] * a[static_cast<size_t>(j) * n + k];
    }
    d = std::sqrt(d);
    a[static_cast<size_t>(j) * n + j] = d;
    for (int i = j + 1; i < n; ++i) {
      double s = a[static_cast<size_t>(i) * n + j];
      for (int k = 0; k < j; ++k) {
        s -= a[static_cast<size_t>(i) * n + k] * a[static_cast<size_t>(j) * n + k];
      }
      a[static_cast<size_t>(i) * n + j] = s / d;
    }
  }
  for (int i = 0; i < n; ++i) {
    double s = b[static_cast<size_t>(i)];
    for (int k = 0; k < i; ++k) {
      s -= a[static_cast<size_t>(i) * n + k] * b[static_cast<size_t>(k)];
    }
    b[static_cast<size_t>(i)] = s / a[static_cast<size_t>(i) * n + i];
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = b[static_cast<size_t>(i)];
    for (int k = i + 1; k < n; ++k) {
      s -= a[static_cast<size_t>(k) * n + i] * b[static_cast<size_t>(k)];
    }
    b[static_cast<size_t>(i)] = s / a[static_cast<size_t>(i) * n + i];
  }
}

struct Result {
  std::vector<double> c;  // c_0 .. c_N
  double pass_db;         // largest |H(f) / H(0)| in dB over the passband grid
  double stop_db;         // largest |H(f) / H(0)| in dB over the stopband grid
  double fold_db[3];      // largest sum of |H| over the stopband's aliases, every 2, 3, 4 units
  double images_db;       // power of the images of a tone at 1006.25 / 8000, up to 16 units
  double whole_db;        // largest |H(m)|, m = 1 .. 2 D
};

// The B-spline coefficients of one design.
Result design(const Design& d) {
  const int n = d.half_width * kKnotsPerUnit - 1;  // unknowns c_0 .. c_{n-1}
  const int64_t period = static_cast<int64_t>(kGridPerUnit) * kKnotsPerUnit;
  // cos(2 pi (j / G) (k / D)) = cos(pi * (2 j k mod 2 G D) / (G D)).
  std::vector<double> cos_tab(static_cast<size_t>(2 * period));
  for (int64_t m = 0; m < 2 * period; ++m) {
    cos_tab[static_cast<size_t>(m)] = sin_pi_ratio(2 * m + period, 2 * period);
  }
  auto cosine = [&](int64_t j, int64_t k) {
    return cos_tab[static_cast<size_t>((j * k) % period * 2 % (2 * period))];
  };
  // Grid: every step of the passband, every step of the stopband up to 2
  // units, every fourth one beyond (up to D / 2).
  std::vector<int64_t> grid;
  std::vector<double> target, base;
  for (int64_t j = 0; j <= d.pass_grid; ++j) {
    grid.push_back(j);
    target.push_back(1.0);
    // Low frequencies are held much closer to unit gain than the passband
    // edge: a converter that changes between copying and filtering (equal
    // rates whose ratio is adjusted) changes the gain of most signals by no
    // more than that.
    const double u = j < d.flat_grid
                         ? static_cast<double>(d.flat_grid - j) / static_cast<double>(d.flat_grid)
                         : 0.0;
    base.push_back(1.0 + d.flat * u * u);
  }
  const int64_t half = period / 2;
  for (int64_t j = d.stop_grid; j <= half; j += j < 2 * kGridPerUnit ? 1 : 4) {
    grid.push_back(j);
    target.push_back(0.0);
    const double f = static_cast<double>(j - d.stop_grid) / kGridPerUnit;
    // Near whole units lie the images of low frequencies (the loudest content
    // of most signals): held lower still.
    const int64_t whole = (j + kGridPerUnit / 2) / kGridPerUnit * kGridPerUnit;
    const int64_t dist = j > whole ? j - whole : whole - j;
    const double u =
        dist < kNearWholeGrid ? static_cast<double>(kNearWholeGrid - dist) / kNearWholeGrid : 0.0;
    base.push_back(d.stop_ratio * (1.0 + d.rise * f * f) * (1.0 + d.near_whole * u * u));
  }
  const size_t g = grid.size();
  // S(f) = sinc^4(f / D) at the grid.
  std::vector<double> s(g);
  for (size_t i = 0; i < g; ++i) {
    if (grid[i] == 0) {
      s[i] = 1.0;
    } else {
      const double x = kPi * static_cast<double>(grid[i]) / static_cast<double>(period);
      const double r = sin_pi_ratio(grid[i], period) / x;
      s[i] = r * r * r * r;
    }
  }
  // Unknowns b_k = c_k * beta_k / D (beta_0 = 1, else 2): H(f_i) = s_i sum_k b_k cos_ik.
  std::vector<double> v(g), b(static_cast<size_t>(n)), e(g);
  for (size_t i = 0; i < g; ++i) {
    v[i] = base[i] * base[i];
  }
  // Held points: H(0) = 1, since the rows are scaled to unit gain at DC, so
  // that the passband ripple lies on both sides of the gain the rows will
  // have; and H(m) = 0 at every whole m, where a row's sum (sum_n h(n + x) =
  // sum_m H(m) e^(2 pi i m x)) would otherwise differ from one phase to the
  // next, and scaling each row to unit gain would move its stopband.
  std::vector<bool> held(g);
  for (size_t i = 0; i < g; ++i) {
    held[i] = grid[i] % kGridPerUnit == 0;
    if (held[i]) {
      v[i] = kPinWeight * static_cast<double>(g) * d.stop_ratio * d.stop_ratio;
    }
  }
  for (int round = 0; round <= kRounds; ++round) {
    // Normal equations: A_kl = sum_i v_i s_i^2 cos_ik cos_il
    //                        = (gs(|k - l|) + gs(k + l)) / 2.
    std::vector<double> gs(static_cast<size_t>(2 * n), 0.0), q(static_cast<size_t>(n), 0.0);
    for (size_t i = 0; i < g; ++i) {
      const double w = v[i] * s[i] * s[i];
      for (int k = 0; k < 2 * n; ++k) {
        gs[static_cast<size_t>(k)] += w * cosine(grid[i], k);
      }
      if (target[i] != 0.0) {
        for (int k = 0; k < n; ++k) {
          q[static_cast<size_t>(k)] += v[i] * s[i] * target[i] * cosine(grid[i], k);
        }
      }
    }
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (int k = 0; k < n; ++k) {
      for (int l = 0; l < n; ++l) {
        const int dkl = k > l ? k - l : l - k;
        a[static_cast<size_t>(k) * n + l] =
            (gs[static_cast<size_t>(dkl)] + gs[static_cast<size_t>(k + l)]) / 2.0;
      }
    }
    b = q;
    cholesky_solve(a, b, n);
    // Lawson: each point's weight grows with its weighted error.
    double total = 0.0;
    for (size_t i = 0; i < g; ++i) {
      double p = 0.0;
      for (int k = 0; k < n; ++k) {
        p += b[static_cast<size_t>(k)] * cosine(grid[i], k);
      }
      e[i] = s[i] * p - target[i];
      const double we = base[i] * (e[i] < 0 ? -e[i] : e[i]);
      v[i] *= we;
      total += v[i];
    }
    for (size_t i = 0; i < g; ++i) {
      v[i] = held[i] ? kPinWeight : v[i] / total;
    }
  }
  Result r;
  r.c.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    r.c[static_cast<size_t>(k)] = b[static_cast<size_t>(k)] * kKnotsPerUnit / (k == 0 ? 1.0 : 2.0);
  }
  const double h0 = 1.0 + e[0];
  double pass = 0.0, stop = 0.0;
  for (size_t i = 0; i < g; ++i) {
    const double m = (1.0 + e[i] - (target[i] == 0.0 ? 1.0 : 0.0)) / h0;
    const double am = m < 0 ? -m : m;
    if (target[i] != 0.0) {
      const double dev = am > 1.0 ? am / 1.0 : 1.0 / am;
      pass = dev > pass ? dev : pass;
    } else {
      stop = am > stop ? am : stop;
    }
  }
  r.pass_db = 20.0 * std::log10(pass);
  r.stop_db = 20.0 * std::log10(stop);
  // |H| at every grid step up to 2 D units (P has period D).
  std::vector<double> mag(static_cast<size_t>(2 * period) + 1);
  for (int64_t j = 0; j <= 2 * period; ++j) {
    const int64_t jp = j % period > half ? period - j % period : j % period;
    double p = 0.0;
    for (int k = 0; k < n; ++k) {
      p += b[static_cast<size_t>(k)] * cosine(jp, k);
    }
    double sj = 1.0;
    if (j != 0) {
      const double x = kPi * static_cast<double>(j) / static_cast<double>(period);
      const double rr = sin_pi_ratio(j, period) / x;
      sj = rr * rr * rr * rr;
    }
    const double m = sj * p / h0;
    mag[static_cast<size_t>(j)] = m < 0 ? -m : m;
  }
  for (int every = 2; every <= 4; ++every) {
    double worst = 0.0;
    for (int64_t j = d.stop_grid; j <= every * kGridPerUnit / 2; ++j) {
      double sum = 0.0;
      for (int64_t a = j; a <= 2 * period; a += every * kGridPerUnit) {
        sum += mag[static_cast<size_t>(a)];
      }
      for (int64_t a = every * kGridPerUnit - j; a <= 2 * period; a += every * kGridPerUnit) {
        sum += mag[static_cast<size_t>(a)];
      }
      worst = sum > worst ? sum : worst;
    }
    r.fold_db[every - 2] = 20.0 * std::log10(worst);
  }
  double whole = 0.0;
  for (int64_t m = kGridPerUnit; m <= 2 * period; m += kGridPerUnit) {
    whole = mag[static_cast<size_t>(m)] > whole ? mag[static_cast<size_t>(m)] : whole;
  }
  r.whole_db = 20.0 * std::log10(whole);
  // A 1006.25 Hz tone at 8000 Hz is 0.1258 units: the nearest grid step.
  const int64_t f0 = (kGridPerUnit * 100625 + 400000) / 800000;
  double pw = 0.0;
  for (int64_t m = kGridPerUnit; m + f0 <= 2 * period; m += kGridPerUnit) {
    pw += mag[static_cast<size_t>(m - f0)] * mag[static_cast<size_t>(m - f0)] +
          mag[static_cast<size_t>(m + f0)] * mag[static_cast<size_t>(m + f0)];
  }
  r.images_db = 10.0 * std::log10(pw);
  return r;
}

std::vector<int32_t> make_side(const Design& d, const Result& r) {
  const int n = d.half_width * kPointsPerUnit;
  const int nc = static_cast<int>(r.c.size());
  std::vector<int32_t> side(static_cast<size_t>(n) + 2, 0);
  constexpr int kPointsPerKnot = kPointsPerUnit / kKnotsPerUnit;
  for (int i = 0; i < n; ++i) {
    // t * D = i / kPointsPerKnot; the splines k with |t D - k| < 2.
    const int k0 = i / kPointsPerKnot;
    double h = 0.0;
    for (int k = k0 - 1; k <= k0 + 2; ++k) {
      const int ak = k < 0 ? -k : k;
      if (ak < nc) {
        const double x = static_cast<double>(i - k * kPointsPerKnot) / kPointsPerKnot;
        h += r.c[static_cast<size_t>(ak)] * bspline3(x);
      }
    }
    const double v = h * 1073741824.0;
    side[static_cast<size_t>(i)] =
        static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
  }
  // side[n] (the support's edge) and the guard entry after it stay 0, so the
  // engine may read one entry past any index it interpolates from.
  return side;
}

std::string render() {
  std::ostringstream o;
  o << "// SPDX-License-Identifier: MIT\n"
       "// Generated by tools/gen_hq_prototype. Do not edit.\n"
       "//\n"
       "// One side of each quality's prototype, 1.0 = 2^30, sampled at\n"
       "// kHqPointsPerUnit points per lower-rate sample period; the last two\n"
       "// entries are the zero support edge and a guard.\n"
       "#include \"hq/hq_prototype.h\"\n\n// clang-format off\nnamespace res {\n";
  for (const Design& d : kDesigns) {
    const std::vector<int32_t> side = make_side(d, design(d));
    o << "\nconst int32_t kHqProto" << d.name << "[" << side.size() << "] = {\n";
    for (size_t i = 0; i < side.size(); ++i) {
      if (i % 8 == 0) {
        o << "   ";
      }
      o << " " << side[i] << ",";
      if (i % 8 == 7 || i + 1 == side.size()) {
        o << "\n";
      }
    }
    o << "};\n";
  }
  o << "\n}  // namespace res\n// clang-format on\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--report") {
    for (const Design& d : kDesigns) {
      const Result r = design(d);
      std::printf(
          "%s: half width %d, passband +-%.4f dB, stopband %.2f dB, folded every 2/3/4 units "
          "%.2f/%.2f/%.2f dB, images of a tone %.2f dB, at whole units %.2f dB\n",
          d.name, d.half_width, r.pass_db, r.stop_db, r.fold_db[0], r.fold_db[1], r.fold_db[2],
          r.images_db, r.whole_db);
    }
    return 0;
  }
  if (argc != 3 || std::string(argv[1]) != "--out") {
    std::cerr << "usage: gen_hq_prototype --out <dir> | --report\n";
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[2]) / "src" / "hq";
  std::filesystem::create_directories(dir);
  std::ofstream f(dir / "hq_prototype_tables.cpp", std::ios::binary);
  f << render();
  if (!f) {
    std::cerr << "gen_hq_prototype: cannot write\n";
    return 1;
  }
  return 0;
}
