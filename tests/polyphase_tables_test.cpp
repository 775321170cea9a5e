// SPDX-License-Identifier: MIT
// Constant tables of the polyphase engine and the coefficient arrays of the
// external library: element counts, the phase-step rule, the fixed rows,
// and the properties every coefficient table must have for the kernels to
// give unity gain (checked over the built-in tables and the library's arrays).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "mulo_res_polyphase_tables.h"

namespace {

// Checks the constant tables against values worked out again here: phase steps from the two sample
// rates, coefficients from a windowed sinc. The built-in arrays and those of the external library
// are wrapped in CoefTable records that carry their expected shape, so each property test can loop
// over one list. Throughout, row r of a table with L rows is paired with row L-1-r, and gain is
// judged on the two together. The tests share only the lazily opened library handle, and the array
// pointers they read from it stay valid until the process exits.
constexpr int kUnity = 32768;

// ---------------------------------------------------------------------------
// The external library, opened by path from the build tree.

std::string ext_library_path(const char* subdir) {
  // With the variable unset, the path is relative to the working directory, as in
  // ./ext/libmulo_RES_ext.so. The path has a slash in either case, so dlopen takes it as a file
  // and does not search the loader's directories.
  const char* build = std::getenv("MULO_RES_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/" + subdir + "/libmulo_RES_ext.so";
}

class ExtLibrary {
 public:
  // RTLD_NOW makes an unresolved symbol fail here rather than at first use. RTLD_LOCAL keeps the
  // library's names out of the lookups of libraries loaded later. A failed load leaves handle_
  // null and is reported through open().
  explicit ExtLibrary(const char* subdir)
      : path_(ext_library_path(subdir)), handle_(dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~ExtLibrary() {
    if (handle_ != nullptr) {
      dlclose(handle_);
    }
  }
  // The object owns one dlopen reference; a copy would make two destructors give it back.
  ExtLibrary(const ExtLibrary&) = delete;
  ExtLibrary& operator=(const ExtLibrary&) = delete;

  bool open() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }
  // Address of the array `name` and its size in int16 elements (0 and 0 when
  // the library does not export it).
  std::pair<const int16_t*, size_t> array(const char* name) const {
    // Call this only when open() is true: a null handle is RTLD_DEFAULT in glibc, and dlsym would
    // then search the whole program instead of this library.
    void* addr = dlsym(handle_, name);
    if (addr == nullptr) {
      return {nullptr, 0};
    }
    Dl_info info{};
    void* extra = nullptr;
    // A plain symbol lookup gives no length, so the ELF symbol entry is asked for as well. dladdr1
    // returns 0 on failure, unlike most C library calls.
    if (dladdr1(addr, &info, &extra, RTLD_DL_SYMENT) == 0 || extra == nullptr) {
      // The array exists but its length is unknown. The count of 0 then fails the element-count
      // comparison, while the address still shows that the symbol is there.
      return {static_cast<const int16_t*>(addr), 0};
    }
    const auto* sym = static_cast<const ElfW(Sym)*>(extra);
    // st_size is in bytes: 441 rows of 8 taps take 7056 bytes, which gives 3528 elements.
    return {static_cast<const int16_t*>(addr), sym->st_size / sizeof(int16_t)};
  }

 private:
  // Must stay declared before handle_: members are initialised in declaration order, and the
  // dlopen call reads path_.
  std::string path_;
  void* handle_;
};

const ExtLibrary& ext_library() {
  // Opened on first use and kept until exit, so the CoefTable records may borrow its arrays. A
  // failed load is kept too and is not tried again.
  static const ExtLibrary lib("ext");
  return lib;
}

struct MidArray {
  const char* name;
  // Number of phases L, the output rate divided by the greatest common divisor of both rates: 8000
  // to 11025 Hz has divisor 25, so L = 441.
  int rows;
};

constexpr MidArray kMidArrays[] = {
    {"g_res_8_11_mid_filttab", 441},   {"g_res_8_22_mid_filttab", 441},
    {"g_res_8_44_mid_filttab", 441},   {"g_res_11_12_mid_filttab", 160},
    {"g_res_11_16_mid_filttab", 640},  {"g_res_11_24_mid_filttab", 320},
    {"g_res_11_32_mid_filttab", 1280}, {"g_res_11_48_mid_filttab", 640},
    {"g_res_12_22_mid_filttab", 147},  {"g_res_12_44_mid_filttab", 147},
};

// ---------------------------------------------------------------------------
// Every coefficient table, built-in and external.

// The low-pass prototype the tables sample (independent of the generator):
// cutoff * sinc(cutoff * d) in a Kaiser window of half-length taps - 1/(2L),
// beta = 0.1102 * (A - 8.7), in Q15; d = j + (r + 1/2) / L.
struct Prototype {
  // Relative to half the input rate, since d counts input samples.
  double cutoff;
  // Stop-band attenuation in dB; it only sets the window's beta, for example 0.1102 * (80 - 8.7) =
  // 7.86.
  double atten_db;
};
// The fixed 16-tap rows must come out of these two numbers exactly after rounding down, so a small
// change to either breaks that test.
constexpr Prototype kGood16{0.93, 80.0};
constexpr Prototype kGood48_48{0.985, 70.0};
// Its address also marks the external tables: GeneratedRowsSampleThePrototype compares proto with
// &kMid8, so a copy with equal values would not be recognised.
constexpr Prototype kMid8{0.88, 60.0};

// Modified Bessel function of order zero, summed as its power series: each term is the one before
// times (x / 2k) squared. The loop ends once a term is too small to change a double; for x = 0 the
// sum stays 1.
double bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 200 && term > 1e-18 * sum; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

double prototype_q15(const Prototype& p, int rows, int taps, int r, int j) {
  const double pi = 3.14159265358979323846;
  // The half step keeps d above zero, so the sinc below never divides by zero. With 2 rows, row 0
  // and tap 0 give d = 0.25.
  const double d = j + (r + 0.5) / rows;
  const double u = d / (taps - 0.5 / rows);
  const double beta = 0.1102 * (p.atten_db - 8.7);
  // In the last row the last tap has d = taps - 0.5 / rows, so u is 1 there, and floating-point
  // rounding may carry it slightly past. The clamp keeps the square root from turning into NaN.
  const double window = bessel_i0(beta * std::sqrt(u >= 1.0 ? 0.0 : 1.0 - u * u)) / bessel_i0(beta);
  return 32768.0 * p.cutoff * (std::sin(pi * p.cutoff * d) / (pi * p.cutoff * d)) * window;
}

// A borrowed, row-major view of one table. The shape in rows and taps is stated by hand, apart
// from elements, so that comparing the two means something.
struct CoefTable {
  std::string name;
  const int16_t* data;
  size_t elements;  // as declared or as exported
  int rows;
  int taps;
  const Prototype* proto;  // prototype of a generated table, null for the fixed ones
};

// Taking the array by reference lets the compiler supply N from the declaration; a pointer
// parameter would lose the length that ElementCounts checks.
template <size_t N>
CoefTable good(const char* name, const int16_t (&t)[N], int rows, int taps,
               const Prototype* proto = nullptr) {
  return {name, t, N, rows, taps, proto};
}

// Only the three long tables name a prototype. The others are pinned in full by the fixed rows,
// and the tests for generated tables skip them by their null proto.
std::vector<CoefTable> good_tables() {
  return {
      good("8_11", RES_g_res_8_11_good_filttab, 441, 16, &kGood16),
      good("8_12", RES_g_res_8_12_good_filttab, 3, 16),
      good("8_16", RES_g_res_8_16_good_filttab, 2, 16),
      good("8_24", RES_g_res_8_24_good_filttab, 3, 16),
      good("8_32", RES_g_res_8_32_good_filttab, 4, 16),
      good("8_48", RES_g_res_8_48_good_filttab, 6, 16),
      good("11_12", RES_g_res_11_12_good_filttab, 160, 16, &kGood16),
      good("12_16", RES_g_res_12_16_good_filttab, 4, 16),
      good("12_32", RES_g_res_12_32_good_filttab, 8, 16),
      good("48_48", RES_g_res_48_48_good_filttab, 64, 8, &kGood48_48),
  };
}

// The built-in tables and, when the library loads, its ten arrays.
std::vector<CoefTable> all_tables() {
  std::vector<CoefTable> all = good_tables();
  const ExtLibrary& lib = ext_library();
  // An EXPECT, because ASSERT macros cannot be used in a function that returns a value. After a
  // failed load the test is marked failed, yet the built-in tables are still checked.
  EXPECT_TRUE(lib.open()) << lib.path() << ": " << dlerror();
  if (lib.open()) {
    for (const MidArray& m : kMidArrays) {
      const auto [data, n] = lib.array(m.name);
      EXPECT_NE(data, nullptr) << m.name;
      if (data != nullptr) {
        all.push_back({m.name, data, n, m.rows, 8, &kMid8});
      }
    }
  }
  return all;
}

int at(const CoefTable& t, int r, int j) { return t.data[r * t.taps + j]; }

// One row is only one side of the filter, so its sum alone says little: rows 0 and 63 of 48_48 sum
// to 32346 and 419, together 32765.
int row_sum(const CoefTable& t, int r) {
  int s = 0;
  for (int j = 0; j < t.taps; ++j) {
    s += at(t, r, j);
  }
  return s;
}

// ---------------------------------------------------------------------------

TEST(PolyphaseTables, ElementCounts) {
  struct Count {
    const char* name;
    size_t got;
    size_t want;
  };
  // Step tables have one entry per phase, coefficient tables phases times taps: 441 * 16 = 7056.
  // 48_48 is the exception, with 64 rows but a single step.
  const Count counts[] = {
      {"8_11 steps", std::size(RES_g_res_8_11_good_nextphasetab), 441},
      {"8_11 coefs", std::size(RES_g_res_8_11_good_filttab), 7056},
      {"8_12 steps", std::size(RES_g_res_8_12_good_nextphasetab), 3},
      {"8_12 coefs", std::size(RES_g_res_8_12_good_filttab), 48},
      {"8_16 steps", std::size(RES_g_res_8_16_good_nextphasetab), 2},
      {"8_16 coefs", std::size(RES_g_res_8_16_good_filttab), 32},
      {"8_22 steps", std::size(RES_g_res_8_22_good_nextphasetab), 441},
      {"8_24 steps", std::size(RES_g_res_8_24_good_nextphasetab), 3},
      {"8_24 coefs", std::size(RES_g_res_8_24_good_filttab), 48},
      {"8_32 steps", std::size(RES_g_res_8_32_good_nextphasetab), 4},
      {"8_32 coefs", std::size(RES_g_res_8_32_good_filttab), 64},
      {"8_44 steps", std::size(RES_g_res_8_44_good_nextphasetab), 441},
      {"8_48 steps", std::size(RES_g_res_8_48_good_nextphasetab), 6},
      {"8_48 coefs", std::size(RES_g_res_8_48_good_filttab), 96},
      {"11_12 steps", std::size(RES_g_res_11_12_good_nextphasetab), 160},
      {"11_12 coefs", std::size(RES_g_res_11_12_good_filttab), 2560},
      {"11_16 steps", std::size(RES_g_res_11_16_good_nextphasetab), 640},
      {"11_24 steps", std::size(RES_g_res_11_24_good_nextphasetab), 320},
      {"11_32 steps", std::size(RES_g_res_11_32_good_nextphasetab), 1280},
      {"11_48 steps", std::size(RES_g_res_11_48_good_nextphasetab), 640},
      {"12_16 steps", std::size(RES_g_res_12_16_good_nextphasetab), 4},
      {"12_16 coefs", std::size(RES_g_res_12_16_good_filttab), 64},
      {"12_22 steps", std::size(RES_g_res_12_22_good_nextphasetab), 147},
      {"12_32 steps", std::size(RES_g_res_12_32_good_nextphasetab), 8},
      {"12_32 coefs", std::size(RES_g_res_12_32_good_filttab), 128},
      {"12_44 steps", std::size(RES_g_res_12_44_good_nextphasetab), 147},
      {"48_48 steps", std::size(RES_g_res_48_48_nextphasetab), 1},
      {"48_48 coefs", std::size(RES_g_res_48_48_good_filttab), 512},
  };
  for (const Count& c : counts) {
    EXPECT_EQ(c.got, c.want) << c.name;
  }
  // The library's arrays: L rows of 8 taps each, read from its symbol sizes.
  for (const CoefTable& t : all_tables()) {
    EXPECT_EQ(t.elements, static_cast<size_t>(t.rows * t.taps)) << t.name;
  }
}

// ---------------------------------------------------------------------------
// Phase steps.

struct Step {
  // Two units for each input frame to move on, hence the division by 2 where frames are counted.
  unsigned advance;
  // Row paired with the next phase, L - 1 - next, not with the phase the entry belongs to.
  unsigned mirror;
  unsigned next;
  bool operator==(const Step& o) const {
    return advance == o.advance && mirror == o.mirror && next == o.next;
  }
};

// Splits all 32 bits: advance in bits 0-7, mirror in 8-19, next in 20-31. Twelve bits hold up to
// 4095, enough for the longest table's 1280 phases.
Step decode(uint32_t e) { return {e & 0xFFu, (e >> 8) & 0xFFFu, e >> 20}; }

// Picked up by the test macros, so a mismatch prints as a triple instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Step& s) {
  return os << "(" << s.advance << ", " << s.mirror << ", " << s.next << ")";
}

struct StepTable {
  const char* name;
  const uint32_t* data;
  size_t entries;
  int in_rate;
  int out_rate;
};

template <size_t N>
StepTable steps(const char* name, const uint32_t (&t)[N], int in_rate, int out_rate) {
  return {name, t, N, in_rate, out_rate};
}

TEST(PolyphaseTables, EveryPhaseStepTableFollowsTheRule) {
  // 48_48 is left out because it breaks the rule: equal rates give L = 1 and a mirror of 0, while
  // its entry holds 63. WorkedPhaseStepExamples covers it.
  const StepTable tables[] = {
      steps("8_11", RES_g_res_8_11_good_nextphasetab, 8000, 11025),
      steps("8_12", RES_g_res_8_12_good_nextphasetab, 8000, 12000),
      steps("8_16", RES_g_res_8_16_good_nextphasetab, 8000, 16000),
      steps("8_22", RES_g_res_8_22_good_nextphasetab, 8000, 22050),
      steps("8_24", RES_g_res_8_24_good_nextphasetab, 8000, 24000),
      steps("8_32", RES_g_res_8_32_good_nextphasetab, 8000, 32000),
      steps("8_44", RES_g_res_8_44_good_nextphasetab, 8000, 44100),
      steps("8_48", RES_g_res_8_48_good_nextphasetab, 8000, 48000),
      steps("11_12", RES_g_res_11_12_good_nextphasetab, 11025, 12000),
      steps("11_16", RES_g_res_11_16_good_nextphasetab, 11025, 16000),
      steps("11_24", RES_g_res_11_24_good_nextphasetab, 11025, 24000),
      steps("11_32", RES_g_res_11_32_good_nextphasetab, 11025, 32000),
      steps("11_48", RES_g_res_11_48_good_nextphasetab, 11025, 48000),
      steps("12_16", RES_g_res_12_16_good_nextphasetab, 12000, 16000),
      steps("12_22", RES_g_res_12_22_good_nextphasetab, 12000, 22050),
      steps("12_32", RES_g_res_12_32_good_nextphasetab, 12000, 32000),
      steps("12_44", RES_g_res_12_44_good_nextphasetab, 12000, 44100),
  };
  for (const StepTable& t : tables) {
    SCOPED_TRACE(t.name);
    const int g = std::gcd(t.in_rate, t.out_rate);
    const unsigned L = static_cast<unsigned>(t.out_rate / g);
    const unsigned M = static_cast<unsigned>(t.in_rate / g);
    // Has to stop the test, since the loops below index L entries.
    ASSERT_EQ(t.entries, L);
    for (unsigned phi = 0; phi < L; ++phi) {
      const unsigned n = (phi + M) % L;
      // For 8_12, L = 3 and M = 2. From phase 1, (1 + 2) / 3 = 1 frame is consumed and the next
      // phase is 0, which gives (2, 2, 0).
      const Step want{2 * ((phi + M) / L), L - 1 - n, n};
      ASSERT_EQ(decode(t.data[phi]), want) << "entry " << phi;
    }
    // Followed from phase 0, L outputs visit every phase once, come back to
    // phase 0 and consume exactly M input frames.
    std::vector<bool> seen(L, false);
    unsigned phase = 0;
    unsigned frames = 0;
    for (unsigned k = 0; k < L; ++k) {
      EXPECT_FALSE(seen[phase]) << "phase " << phase << " visited twice";
      seen[phase] = true;
      const Step s = decode(t.data[phase]);
      frames += s.advance / 2;
      phase = s.next;
    }
    EXPECT_EQ(phase, 0u);
    EXPECT_EQ(frames, M);
  }
}

TEST(PolyphaseTables, WorkedPhaseStepExamples) {
  // (advance byte, mirror, next) per entry.
  const std::vector<Step> want_8_12 = {{0, 0, 2}, {2, 2, 0}, {2, 1, 1}};
  const std::vector<Step> want_1_2 = {{0, 0, 1}, {2, 1, 0}};
  // The phase never leaves 0, so this entry names only rows 0 and 63 of the 64.
  const std::vector<Step> want_48_48 = {{2, 63, 0}};
  struct Example {
    const char* name;
    const uint32_t* data;
    const std::vector<Step>* want;
  };
  const Example examples[] = {
      {"8_12", RES_g_res_8_12_good_nextphasetab, &want_8_12},
      {"8_16", RES_g_res_8_16_good_nextphasetab, &want_1_2},
      {"48_48", RES_g_res_48_48_nextphasetab, &want_48_48},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.name);
    for (size_t i = 0; i < e.want->size(); ++i) {
      EXPECT_EQ(decode(e.data[i]), (*e.want)[i]) << "entry " << i;
    }
  }
  // Pins the packing without going through decode(): 0x3F02 is advance 2 with 63 shifted up by 8
  // bits.
  EXPECT_EQ(RES_g_res_48_48_nextphasetab[0], 0x00003F02u);
}

// ---------------------------------------------------------------------------
// The library's fixed rows.

constexpr int16_t kFixed8_16[2][16] = {
    {27810, -3984, 1231, -194, -279, 471, -509, 458, -368, 267, -177, 104, -56, 25, -10, 2},
    {11221, -5245, 3333, -2251, 1509, -972, 584, -318, 146, -48, -2, 17, -19, 12, -6, 1},
};
constexpr int16_t kFixed8_12[3][16] = {
    {29272, -2313, 211, 488, -740, 777, -703, 572, -430, 295, -187, 106, -54, 22, -8, 1},
    {20659, -6366, 3244, -1786, 940, -425, 118, 45, -116, 126, -108, 77, -48, 25, -11, 3},
    {8046, -4331, 2980, -2143, 1521, -1040, 669, -400, 213, -97, 31, -2, -9, 8, -5, 1},
};
constexpr int16_t kFixed8_32[4][16] = {
    {29794, -1318, -343, 839, -968, 921, -789, 620, -453, 304, -188, 104, -51, 20, -7, 1},
    {24682, -5668, 2465, -1104, 384, 4, -197, 263, -257, 211, -154, 99, -58, 28, -12, 3},
    {16056, -6173, 3530, -2180, 1331, -767, 391, -158, 25, 37, -56, 50, -36, 20, -10, 2},
    {6510, -3810, 2746, -2043, 1493, -1050, 696, -431, 242, -120, 46, -11, -4, 5, -4, 1},
};
// Row 1 lies at (1 + 1/2) / 6 = 0.25, the same place as row 0 of kFixed8_16, hence 27810 in both.
// The later taps differ slightly because the window's half-length depends on the number of rows.
constexpr int16_t kFixed8_48[6][16] = {
    {30171, -224, -917, 1190, -1188, 1056, -866, 660, -469, 307, -186, 100, -48, 18, -6, 0},
    {27810, -3986, 1233, -195, -280, 475, -516, 466, -377, 275, -184, 110, -60, 27, -11, 2},
    {23426, -6008, 2780, -1362, 586, -147, -90, 191, -213, 186, -142, 95, -57, 28, -12, 3},
    {17634, -6329, 3492, -2086, 1225, -668, 309, -94, -22, 68, -75, 60, -42, 23, -11, 3},
    {11223, -5250, 3341, -2262, 1520, -982, 593, -325, 150, -50, -2, 19, -20, 13, -7, 2},
    {5024, -3258, 2480, -1917, 1444, -1044, 713, -455, 266, -139, 61, -20, 1, 3, -3, 1},
};
constexpr int16_t kFixed12_32[8][16] = {
    {30303, 360, -1210, 1364, -1294, 1119, -901, 677, -475, 308, -183, 97, -45, 16, -5, 0},
    {28958, -2772, 479, 315, -628, 707, -663, 553, -424, 296, -191, 110, -58, 25, -9, 2},
    {26376, -4953, 1902, -673, 61, 239, -360, 370, -323, 248, -173, 108, -61, 29, -12, 3},
    {22764, -6138, 2918, -1481, 682, -220, -36, 155, -190, 173, -136, 92, -56, 28, -13, 3},
    {18409, -6374, 3453, -2025, 1163, -613, 264, -60, -45, 83, -85, 66, -44, 24, -11, 3},
    {13646, -5791, 3494, -2262, 1454, -894, 505, -249, 91, -8, -29, 35, -29, 17, -9, 2},
    {8830, -4581, 3089, -2189, 1535, -1037, 660, -388, 202, -88, 24, 3, -12, 9, -6, 1},
    {4303, -2973, 2336, -1844, 1412, -1035, 717, -465, 276, -149, 67, -25, 4, 2, -3, 0},
};
constexpr int16_t kFixed8_11First[16] = {30474, 2207, -2081, 1862, -1587, 1285, -986, 712,
                                         -482,  301,  -172,  86,   -37,   11,   -2,   -2};
// Row 440 lies 1/882 short of the next whole sample, so its tap j is close to tap j + 1 of row 0:
// 2278 against 2207.
constexpr int16_t kFixed8_11Last[16] = {2278, -2113, 1879, -1597, 1290, -989, 713, -482,
                                        300,  -171,  85,   -37,   11,   -2,   -2,  0};
constexpr int16_t kFixed11_12First[16] = {30473, 2144, -2052, 1846, -1578, 1280, -984, 711,
                                          -482,  301,  -173,  86,   -37,   11,   -2,   -2};
constexpr int16_t kFixed11_12Last[16] = {2341, -2141, 1895, -1606, 1295, -991, 713, -482,
                                         300,  -171,  85,   -36,   10,   -2,   -2,  0};
constexpr int16_t kFixed48_48First[8] = {32273, 225, -298, 256, -185, 112, -56, 19};
constexpr int16_t kFixed48_48Last[8] = {713, -509, 365, -241, 139, -67, 23, -4};

struct FixedRow {
  const char* table;
  const int16_t* data;  // the built-in table
  int rows;
  int taps;
  int row;
  const int16_t* want;
  const Prototype* proto;
};

std::vector<FixedRow> fixed_rows() {
  std::vector<FixedRow> v;
  // Serves only 16-tap tables sampled from kGood16; both are fixed in the record it builds.
  auto add_full = [&v](const char* name, const int16_t* data, int rows, const int16_t* pub) {
    for (int r = 0; r < rows; ++r) {
      v.push_back({name, data, rows, 16, r, pub + r * 16, &kGood16});
    }
  };
  add_full("8_16", RES_g_res_8_16_good_filttab, 2, &kFixed8_16[0][0]);
  add_full("8_12", RES_g_res_8_12_good_filttab, 3, &kFixed8_12[0][0]);
  // Coefficients depend on L alone, and 8 to 12 and 8 to 24 both have L = 3, so they share rows
  // and differ in their steps. The same holds for 8_32 and 12_16 with L = 4.
  add_full("8_24", RES_g_res_8_24_good_filttab, 3, &kFixed8_12[0][0]);
  add_full("8_32", RES_g_res_8_32_good_filttab, 4, &kFixed8_32[0][0]);
  add_full("12_16", RES_g_res_12_16_good_filttab, 4, &kFixed8_32[0][0]);
  add_full("8_48", RES_g_res_8_48_good_filttab, 6, &kFixed8_48[0][0]);
  add_full("12_32", RES_g_res_12_32_good_filttab, 8, &kFixed12_32[0][0]);
  v.push_back({"8_11", RES_g_res_8_11_good_filttab, 441, 16, 0, kFixed8_11First, &kGood16});
  v.push_back({"8_11", RES_g_res_8_11_good_filttab, 441, 16, 440, kFixed8_11Last, &kGood16});
  v.push_back({"11_12", RES_g_res_11_12_good_filttab, 160, 16, 0, kFixed11_12First, &kGood16});
  v.push_back({"11_12", RES_g_res_11_12_good_filttab, 160, 16, 159, kFixed11_12Last, &kGood16});
  v.push_back({"48_48", RES_g_res_48_48_good_filttab, 64, 8, 0, kFixed48_48First, &kGood48_48});
  v.push_back({"48_48", RES_g_res_48_48_good_filttab, 64, 8, 63, kFixed48_48Last, &kGood48_48});
  return v;
}

TEST(PolyphaseTables, FixedRowsAreVerbatim) {
  for (const FixedRow& p : fixed_rows()) {
    for (int j = 0; j < p.taps; ++j) {
      EXPECT_EQ(p.data[p.row * p.taps + j], p.want[j])
          << p.table << " row " << p.row << " tap " << j;
    }
  }
}

// The fixed rows are the prototype rounded down, every one of them:
// the claim the long tables rest on (they sample the same prototype).
TEST(PolyphaseTables, FixedRowsAreThePrototypeRoundedDown) {
  for (const FixedRow& p : fixed_rows()) {
    for (int j = 0; j < p.taps; ++j) {
      // floor, not a cast to an integer: negative coefficients must also go down, so a value
      // between -3984 and -3983 becomes -3984, where a cast would give -3983.
      EXPECT_EQ(std::floor(prototype_q15(*p.proto, p.rows, p.taps, p.row, j)), p.want[j])
          << p.table << " row " << p.row << " tap " << j;
    }
  }
}

// ---------------------------------------------------------------------------
// Properties of every coefficient table.

TEST(PolyphaseTables, MirrorRowsSumSlightlyBelowUnity) {
  for (const CoefTable& t : all_tables()) {
    SCOPED_TRACE(t.name);
    for (int r = 0; r < t.rows; ++r) {
      // Rounding down loses less than one unit per coefficient, and a 16-tap pair has 32 of them.
      // For 8_16 the rows sum to 24791 and 7962, a deficit of 15. A middle row that mirrors itself
      // is counted twice.
      const int deficit = kUnity - row_sum(t, r) - row_sum(t, t.rows - 1 - r);
      // Below unity by at least one unit and at most 0.1 %.
      EXPECT_GE(deficit, 1) << "row " << r;
      EXPECT_LE(deficit, 32) << "row " << r;
    }
  }
}

// The generated tables give every phase the same gain as their outermost pair
// (rows 0 and L-1): a constant input comes out constant. A row that is its
// own mirror can only reach it to within one unit.
TEST(PolyphaseTables, GeneratedTablesHaveOneGainForEveryPhase) {
  for (const CoefTable& t : all_tables()) {
    if (t.proto == nullptr) {
      continue;
    }
    SCOPED_TRACE(t.name);
    const int want = row_sum(t, 0) + row_sum(t, t.rows - 1);
    for (int r = 1; r < t.rows - 1; ++r) {
      const int got = row_sum(t, r) + row_sum(t, t.rows - 1 - r);
      if (r == t.rows - 1 - r) {
        // Here got is twice one row's sum and therefore even, so an odd target can only be met one
        // unit low. This arises in tables with an odd number of rows, such as row 220 of 441.
        EXPECT_TRUE(got == want || got == want - 1) << "row " << r << " alone sums to " << got;
      } else {
        EXPECT_EQ(got, want) << "rows " << r << " and " << t.rows - 1 - r;
      }
    }
  }
}

TEST(PolyphaseTables, NearestCoefficientIsLargestAndFallsFromRowToRow) {
  for (const CoefTable& t : all_tables()) {
    SCOPED_TRACE(t.name);
    for (int r = 0; r < t.rows; ++r) {
      const int c0 = at(t, r, 0);
      EXPECT_GT(c0, 0) << "row " << r;
      for (int j = 1; j < t.taps; ++j) {
        EXPECT_LT(std::abs(at(t, r, j)), c0) << "row " << r << " tap " << j;
      }
      if (r > 0) {
        // Equality is allowed because neighbouring rows of a long table lie so close that they can
        // round to the same value. The check after the loop demands a real fall from first row to
        // last.
        EXPECT_LE(c0, at(t, r - 1, 0)) << "row " << r;
      }
    }
    EXPECT_GT(at(t, 0, 0), at(t, t.rows - 1, 0));
  }
}

// Generated rows sample the prototype: each pair of rows r, L-1-r is the
// prototype scaled to the common gain (that of the fixed pair, or unity
// for the library's tables; the scale only evens out the window's slight gain
// ripple from phase to phase) and rounded to within two units. The rows next
// to a fixed row continue it: they are within two units of the prototype
// rounded down, which is what the fixed rows are.
TEST(PolyphaseTables, GeneratedRowsSampleThePrototype) {
  for (const CoefTable& t : all_tables()) {
    if (t.proto == nullptr) {
      continue;
    }
    SCOPED_TRACE(t.name);
    // True for the built-in generated tables, whose first and last rows are pinned; the external
    // arrays have no such rows and are scaled to unity instead.
    const bool fixed_edges = (t.proto != &kMid8);
    auto exact = [&t](int r, int j) { return prototype_q15(*t.proto, t.rows, t.taps, r, j); };
    auto exact_pair_sum = [&t, &exact](int r) {
      double e = 0.0;
      for (int j = 0; j < t.taps; ++j) {
        e += exact(r, j) + exact(t.rows - 1 - r, j);
      }
      return e;
    };
    // Uses the unrounded sum of the outermost pair, so the rounding loss of the fixed rows does
    // not enter the scale.
    const double ref = fixed_edges ? exact_pair_sum(0) : kUnity;
    for (int r = 0; r < t.rows; ++r) {
      const double scale = ref / exact_pair_sum(r);
      EXPECT_NEAR(scale, 1.0, 0.001) << "row " << r;
      for (int j = 0; j < t.taps; ++j) {
        EXPECT_LT(std::abs(at(t, r, j) - exact(r, j) * scale), 2.0)
            << "row " << r << " tap " << j << ": " << at(t, r, j) << " vs " << exact(r, j);
      }
      if (fixed_edges && (r == 1 || r == t.rows - 2)) {
        for (int j = 0; j < t.taps; ++j) {
          EXPECT_LE(std::abs(at(t, r, j) - std::floor(exact(r, j))), 2.0)
              << "row " << r << " tap " << j;
        }
      }
    }
  }
}

TEST(PolyphaseTables, MidPointersStartEmpty) {
  // Holds only while nothing in this process has filled these pointers. ExtLibrary hands out the
  // addresses it finds and leaves these variables alone.
  const int16_t* const ptrs[] = {
      g_res_8_11_mid_filttab,  g_res_8_22_mid_filttab,  g_res_8_44_mid_filttab,
      g_res_11_12_mid_filttab, g_res_11_16_mid_filttab, g_res_11_24_mid_filttab,
      g_res_11_32_mid_filttab, g_res_11_48_mid_filttab, g_res_12_22_mid_filttab,
      g_res_12_44_mid_filttab,
  };
  for (const int16_t* p : ptrs) {
    EXPECT_EQ(p, nullptr);
  }
}

// The test variant of the library loads but lacks g_res_11_12_mid_filttab.
TEST(PolyphaseTables, IncompleteLibraryLacksOneArray) {
  // An instance of its own, apart from the shared one, closed when the test ends; no pointer from
  // it may be kept.
  const ExtLibrary lib("ext_incomplete");
  ASSERT_TRUE(lib.open()) << lib.path() << ": " << dlerror();
  for (const MidArray& m : kMidArrays) {
    // Compared as std::string, since comparing two char pointers would compare addresses. The
    // other nine arrays must be present at full size, so the missing one is the only difference
    // checked for.
    const bool want = std::string(m.name) != "g_res_11_12_mid_filttab";
    const auto [data, n] = lib.array(m.name);
    EXPECT_EQ(data != nullptr, want) << m.name;
    if (want) {
      EXPECT_EQ(n, static_cast<size_t>(m.rows * 8)) << m.name;
    }
  }
}

}  // namespace
