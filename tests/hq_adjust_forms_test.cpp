// SPDX-License-Identifier: MIT
// At adjusted ratios every instruction-set form of the high-quality engine
// gives exactly the values and counts of the scalar reference: one- and
// two-part rows, short and long rows, the interpolated finer table and the
// nominal one, rows shared by consecutive outputs,
// equal rates, 1 to 8 channels, adjustments changed between blocks, random,
// full-scale and extreme input and unaligned buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/res_cpu.h"
#include "hq/hq_drift.h"
#include "hq/hq_drift_walk.h"
#include "hq/hq_engine.h"
#include "support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;

struct Block {
  int frames;
  int32_t ppb;  // set before the block
};

Samples run(res::KernelForm form, int32_t in_rate, int32_t out_rate, int32_t ch, int32_t q,
            const Samples& in, const std::vector<Block>& blocks, int offset) {
  res_test::KernelFormGuard guard(form);
  res::HqStatus st;
  res::HqConverter* s = res::hq_create(in_rate, out_rate, ch, q, &st);
  EXPECT_NE(s, nullptr);
  if (s == nullptr) {
    return {};
  }
  EXPECT_EQ(s->head.kernel_form, form);
  Samples inbuf(2048 * 8 + 8), outbuf(2048 * 8 * 25 + 8), result;
  size_t pos = 0;
  for (const Block& b : blocks) {
    res::hq_set_adjust(s, b.ppb);
    std::copy(in.begin() + static_cast<long>(pos),
              in.begin() + static_cast<long>(pos) + b.frames * ch, inbuf.begin() + offset);
    const int32_t bound = res::hq_output_count(s, b.frames);
    const int32_t r = res::hq_process(s, inbuf.data() + offset, b.frames, outbuf.data() + offset);
    EXPECT_EQ(r, bound);
    result.insert(result.end(), outbuf.begin() + offset, outbuf.begin() + offset + r * ch);
    result.push_back(static_cast<int16_t>(r));
    pos += static_cast<size_t>(b.frames) * ch;
  }
  res::hq_free(s);
  return result;
}

TEST(HqAdjustForms, EqualTheScalarReference) {
  const std::vector<res::KernelForm> forms = res_test::simd_forms();
  ASSERT_FALSE(forms.empty()) << "no SIMD form in this build";
  struct Pair {
    int32_t in, out, q;
  } pairs[] = {
      {16000, 48000, res::kHqHigh},    // L = 3: fine rows, two parts
      {16000, 48000, res::kHqMedium},  // L = 3: one part
      {48000, 16000, res::kHqMedium},  // L = 1: consecutive outputs share fine rows
      {44100, 48000, res::kHqMedium},  // one part, L = 160
      {48000, 44100, res::kHqMedium},  // one part of 24 taps: sixteen and a last eight
      {48000, 44100, res::kHqHigh},    // L = 147
      {48000, 16000, res::kHqHigh},    // a long row of a fixed shape (136 taps)
      {48000, 48000, res::kHqMedium},  // equal rates leave the copy
      {192000, 8000, res::kHqHigh},    // 1536 taps
      {11025, 192000, res::kHqMedium},
  };
  std::mt19937 gen(15);
  std::uniform_int_distribution<int> len(0, 2048);
  std::uniform_int_distribution<int32_t> ppb(-10000000, 10000000);
  for (const Pair& p : pairs) {
    for (int ch : {1, 2, 3, 8}) {
      std::vector<Block> blocks = {{7, 0},         {2048, 1000000}, {1, -10000000},
                                   {33, 10000000}, {2047, 250},     {16, 0},
                                   {0, -999},      {5, 0},          {1500, -250000}};
      for (int i = 0; i < 4; ++i) {
        blocks.push_back({len(gen), ppb(gen)});
      }
      int total = 0;
      for (const Block& b : blocks) {
        total += b.frames;
      }
      for (int kind = 0; kind < 3; ++kind) {
        const Samples in = res_test::form_test_input(kind, static_cast<size_t>(total) * ch,
                                                     static_cast<uint32_t>(p.out + ch), 7);
        const Samples ref = run(res::kFormScalar, p.in, p.out, ch, p.q, in, blocks, 0);
        for (res::KernelForm f : forms) {
          for (int offset : {0, 1, 3}) {
            EXPECT_EQ(run(f, p.in, p.out, ch, p.q, in, blocks, offset), ref)
                << res::form_name(f) << " " << p.in << "->" << p.out << " q " << p.q << " ch " << ch
                << " input " << kind << " offset " << offset;
          }
        }
      }
    }
  }
}

// A form's walk leaves the position exactly where the scalar form leaves
// it, remainder included: a remainder a little off changes no output of the
// block (it moves the position by less than a unit) but carries into the
// position blocks later. Blocks of every length modulo sixteen, so that the
// walks' groups end at every place, with the adjustment changed between
// them.
TEST(HqAdjustForms, PositionsMatchTheScalarReference) {
  const std::vector<res::KernelForm> forms = res_test::simd_forms();
  ASSERT_FALSE(forms.empty()) << "no SIMD form in this build";
  struct Pair {
    int32_t in, out, q;
  } pairs[] = {
      {16000, 48000, res::kHqMedium},  // one part, 16 taps, the window still
      {48000, 44100, res::kHqMedium},  // one part, 24 taps, the window steps
      {8000, 48000, res::kHqMedium},   // one part, six outputs a frame
      {44100, 48000, res::kHqHigh},    // two parts
  };
  struct State {
    int64_t pos_int;
    uint64_t pos_frac, pos_rem;
    bool operator==(const State& o) const {
      return pos_int == o.pos_int && pos_frac == o.pos_frac && pos_rem == o.pos_rem;
    }
  };
  std::vector<Block> blocks;
  for (int i = 0; i < 40; ++i) {
    const int32_t ppb = i % 3 == 0 ? 10000000 - 7919 * i : (i % 3 == 1 ? -3 - 104729 * i : 999);
    blocks.push_back({(i * 37) % 97 + (i % 5 == 0 ? 1500 : 0), ppb});
  }
  auto states = [&](res::KernelForm form, const Pair& p, int ch) {
    res_test::KernelFormGuard guard(form);
    res::HqStatus st;
    res::HqConverter* s = res::hq_create(p.in, p.out, ch, p.q, &st);
    EXPECT_NE(s, nullptr);
    std::vector<State> seen;
    if (s == nullptr) {
      return seen;
    }
    Samples in(2048 * 8), out(2048 * 8 * 25);
    std::mt19937 gen(static_cast<uint32_t>(p.out + ch));
    std::uniform_int_distribution<int> v(-32768, 32767);
    for (const Block& b : blocks) {
      for (int16_t& x : in) {
        x = static_cast<int16_t>(v(gen));
      }
      res::hq_set_adjust(s, b.ppb);
      res::hq_process(s, in.data(), b.frames, out.data());
      seen.push_back({s->pos_int, s->pos_frac, s->pos_rem});
    }
    res::hq_free(s);
    return seen;
  };
  for (const Pair& p : pairs) {
    for (int ch : {1, 2}) {
      const std::vector<State> ref = states(res::kFormScalar, p, ch);
      for (res::KernelForm f : forms) {
        const std::vector<State> got = states(f, p, ch);
        ASSERT_EQ(got.size(), ref.size());
        for (size_t i = 0; i < ref.size(); ++i) {
          EXPECT_TRUE(got[i] == ref[i])
              << res::form_name(f) << " " << p.in << "->" << p.out << " q " << p.q << " ch " << ch
              << " after block " << i << ": " << got[i].pos_int << "/" << got[i].pos_frac << "/"
              << got[i].pos_rem << " against " << ref[i].pos_int << "/" << ref[i].pos_frac << "/"
              << ref[i].pos_rem;
          if (!(got[i] == ref[i])) {
            break;
          }
        }
      }
    }
  }
}

// The rows a form loads once for several outputs of a group are those
// outputs' own rows, and outputs that share one are consecutive (a form
// keeps the last row it loaded for the next outputs): every assignment of
// four outputs to rows, with the sharing each pattern is expected to find.
TEST(HqAdjustForms, SharedRowsAreTheOutputsOwn) {
  const int16_t rows[4] = {};
  const struct {
    int pattern[4];
    int share;
  } named[] = {
      {{0, 0, 0, 0}, 1}, {{0, 0, 1, 1}, 2}, {{0, 0, 0, 1}, 3}, {{0, 1, 1, 1}, 5},
      {{0, 1, 0, 1}, 4}, {{0, 1, 2, 3}, 4}, {{0, 0, 1, 0}, 4}, {{0, 1, 1, 0}, 4},
  };
  for (const auto& c : named) {
    res::HqQuad q{};
    for (int j = 0; j < 4; ++j) {
      q.r[j] = rows + c.pattern[j];
    }
    EXPECT_EQ(res::hq_drift_share(q), c.share)
        << c.pattern[0] << c.pattern[1] << c.pattern[2] << c.pattern[3];
  }
  for (int code = 0; code < 256; ++code) {
    res::HqQuad q{};
    for (int j = 0; j < 4; ++j) {
      q.r[j] = rows + ((code >> (2 * j)) & 3);
    }
    const int share = res::hq_drift_share(q);
    for (int j = 0; j < 4; ++j) {
      const int src = res::hq_share_src(share, j);
      EXPECT_EQ(q.r[src], q.r[j]) << "pattern " << code << " output " << j;
      EXPECT_TRUE(src == j || src == res::hq_share_src(share, j - 1))
          << "pattern " << code << " output " << j;
    }
  }
}

}  // namespace

namespace {

uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    h = (h ^ b[i]) * 1099511628211ull;
  }
  return h;
}

// The spans of a list of fixed shapes.
template <typename... S>
std::vector<std::vector<int32_t>> shape_list(res::HqDriftShapes<S...>) {
  return {{S::taps, S::h0, S::h1, S::d0, S::d1}...};
}

// Two-part fine rows on every standard pair: the forms leave out the taps
// outside the high and difference spans, so the spans must nest and hold
// every nonzero value; inside its span a difference row is the difference
// of the coefficients of the row after and the row (in its unit, rounded),
// and what it leaves out sums to at most 2^-16 of the unit gain, half an
// output step at full scale.
TEST(HqAdjustTables, FineRowsKeepTheirSpansAndBound) {
  const int32_t rates[] = {8000,  11025, 12000, 16000, 22050, 24000,  32000,
                           44100, 48000, 64000, 88200, 96000, 176400, 192000};
  int checked = 0;
  std::set<std::vector<int32_t>> shapes;
  for (int32_t q : {res::kHqMedium, res::kHqHigh}) {
    for (int32_t in : rates) {
      for (int32_t out : rates) {
        res::HqStatus st;
        res::HqConverter* s = res::hq_create(in, out, 1, q, &st);
        ASSERT_NE(s, nullptr) << in << "->" << out;
        const res::HqFine& f = *s->fine;
        if (f.parts != 2) {
          res::hq_free(s);
          continue;
        }
        ++checked;
        shapes.insert({f.taps, f.hi_first, f.hi_end, f.d_first, f.d_end});
        const std::string at =
            std::to_string(in) + "->" + std::to_string(out) + " q " + std::to_string(q);
        EXPECT_TRUE(f.d_first % 8 == 0 && f.hi_first % 8 == 0 && f.hi_end % 8 == 0 &&
                    f.d_end % 8 == 0)
            << at;
        EXPECT_TRUE(0 <= f.d_first && f.d_first <= f.hi_first && f.hi_first <= f.hi_end &&
                    f.hi_end <= f.d_end && f.d_end <= f.taps)
            << at;
        const int32_t nrows = f.k * s->table->up, taps = f.taps;
        auto coef = [&](int32_t p, int32_t m) {
          const int16_t* row = f.rows + static_cast<size_t>(p) * f.row_stride;
          return int64_t{row[m]} * (int64_t{1} << f.lo_bits) + row[taps + m];
        };
        int64_t worst_out = 0;
        for (int32_t p = 0; p < nrows; ++p) {
          const int16_t* row = f.rows + static_cast<size_t>(p) * f.row_stride;
          int64_t left_out = 0;
          for (int32_t m = 0; m < taps; ++m) {
            const bool in_hi = m >= f.hi_first && m < f.hi_end;
            const bool in_d = m >= f.d_first && m < f.d_end;
            ASSERT_TRUE(in_hi || row[m] == 0) << at << " row " << p << " tap " << m;
            ASSERT_TRUE(in_d || row[2 * taps + m] == 0) << at << " row " << p << " tap " << m;
            if (p + 1 == nrows) {
              continue;  // its next row is the next frame's row 0, not stored
            }
            const int64_t want = coef(p + 1, m) - coef(p, m);
            if (in_d) {
              const int64_t err = int64_t{row[2 * taps + m]} * (int64_t{1} << f.d_shift) - want;
              ASSERT_LE(2 * std::abs(err), int64_t{1} << f.d_shift)
                  << at << " row " << p << " tap " << m;
            } else {
              left_out += std::abs(want);
            }
          }
          worst_out = std::max(worst_out, left_out);
        }
        // left out <= 2^(14 + lo_bits) / 2^16
        EXPECT_LE(4 * worst_out, int64_t{1} << f.lo_bits) << at;
        res::hq_free(s);
      }
    }
  }
  EXPECT_GT(checked, 100);  // every HIGH pair has two-part fine rows
  // The forms' fixed shapes are shapes of these tables: a shape no pair has
  // any more would leave its pairs to the general walk.
  for (const std::vector<int32_t>& v : shape_list(res::HqCommonDriftShapes())) {
    EXPECT_EQ(shapes.count(v), 1u) << "fixed shape of " << v[0] << " taps, high part from " << v[1]
                                   << ", difference rows from " << v[3];
  }
}

// The fine tables come out the same on every platform the suite runs on
// (host and qemu-arm): their shape and rows hashed against values of this list.
TEST(HqAdjustTables, FineTablesMatchTheirHashes) {
  struct Case {
    int32_t in, out, q;
    uint64_t hash;
  } cases[] = {
      {44100, 48000, res::kHqHigh, 0xdaf656fa4e220cc7ull},
      {44100, 48000, res::kHqMedium, 0x18ab80dd2ce5ce92ull},
      {16000, 48000, res::kHqHigh, 0xb0e87938b712247aull},
      {16000, 48000, res::kHqMedium, 0xf24ffba758d33fa2ull},
      {48000, 16000, res::kHqMedium, 0xc4853fb41f710974ull},
      {48000, 48000, res::kHqHigh, 0x96b65d7129e8e56eull},
      {48000, 48000, res::kHqMedium, 0x88f174875790bf89ull},
      {192000, 8000, res::kHqHigh, 0xf3abd66172f45a6eull},
      {11025, 192000, res::kHqMedium, 0x1be22b7f046b23c6ull},
      // Whole rows, their count held at 3.5 times the interpolated table's (3 L, not 4 L).
      {88200, 48000, res::kHqMedium, 0x362473ad7057b310ull},
  };
  const bool print = std::getenv("MULO_RES_PRINT_FINE_HASHES") != nullptr;
  for (const Case& c : cases) {
    res::HqStatus st;
    res::HqConverter* s = res::hq_create(c.in, c.out, 1, c.q, &st);
    ASSERT_NE(s, nullptr);
    const res::HqFine& f = *s->fine;
    const int32_t shape[] = {f.k,          f.late,     f.taps,   f.parts,   f.lo_bits, f.d_shift,
                             f.row_stride, f.hi_first, f.hi_end, f.d_first, f.d_end};
    uint64_t h = fnv(1469598103934665603ull, shape, sizeof shape);
    h = fnv(h, f.rows, static_cast<size_t>(f.k) * s->table->up * f.row_stride * sizeof(int16_t));
    if (print) {
      std::printf("{%d, %d, %d, 0x%016llxull},\n", c.in, c.out, c.q,
                  static_cast<unsigned long long>(h));
    } else {
      EXPECT_EQ(h, c.hash) << c.in << "->" << c.out << " q " << c.q;
    }
    res::hq_free(s);
  }
}

}  // namespace
