// SPDX-License-Identifier: MIT
// At adjusted ratios every instruction-set form of the high-quality engine
// gives exactly the values and counts of the scalar reference: one- and
// two-part rows, short and long rows, a finer table (interpolated, or rows
// taken whole) and the nominal one, rows shared by consecutive outputs,
// equal rates, 1 to 8 channels, adjustments changed between blocks, random,
// full-scale and extreme input and unaligned buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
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
      {16000, 48000, res::kHqMedium},  // L = 3: whole fine rows (one part)
      {48000, 16000, res::kHqMedium},  // L = 1: consecutive outputs share fine rows
      {44100, 48000, res::kHqMedium},  // one part: whole fine rows, 3 L of them
      {48000, 44100, res::kHqHigh},    // L = 147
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
      {16000, 48000, res::kHqMedium},  // whole rows of 16 taps, the window still
      {48000, 44100, res::kHqMedium},  // whole rows of 24 taps, the window steps
      {8000, 48000, res::kHqMedium},   // whole rows, six outputs a frame
      {44100, 48000, res::kHqHigh},    // interpolated rows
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

// The fine tables come out the same on every platform the suite runs on
// (host and qemu-arm): their shape and rows hashed against values of this list.
TEST(HqAdjustTables, FineTablesMatchTheirHashes) {
  struct Case {
    int32_t in, out, q;
    uint64_t hash;
  } cases[] = {
      {44100, 48000, res::kHqHigh, 0x42395909f525560eull},
      {44100, 48000, res::kHqMedium, 0x507a2b49f920c9cdull},
      {16000, 48000, res::kHqHigh, 0x4f70ce264bc5fbc3ull},
      {16000, 48000, res::kHqMedium, 0x6f7605c44101fa5cull},
      {48000, 16000, res::kHqMedium, 0xb38a19c1290e4534ull},
      {48000, 48000, res::kHqHigh, 0x4bd79b18245ea429ull},
      {48000, 48000, res::kHqMedium, 0x903d22a3814b5240ull},
      {192000, 8000, res::kHqHigh, 0x6c3f461c87856c40ull},
      {11025, 192000, res::kHqMedium, 0xf8c5d80262a13e2full},
      // Whole rows, their count held at 3.5 times the interpolated table's (3 L, not 4 L).
      {88200, 48000, res::kHqMedium, 0x07629cd657895fabull},
  };
  const bool print = std::getenv("MULO_RES_PRINT_FINE_HASHES") != nullptr;
  for (const Case& c : cases) {
    res::HqStatus st;
    res::HqConverter* s = res::hq_create(c.in, c.out, 1, c.q, &st);
    ASSERT_NE(s, nullptr);
    const res::HqFine& f = *s->fine;
    const int32_t shape[] = {f.k,    f.late,    f.taps,    f.parts,
                             f.diff, f.lo_bits, f.d_shift, f.row_stride};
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
