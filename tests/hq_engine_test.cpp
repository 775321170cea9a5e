// SPDX-License-Identifier: MIT
// The high-quality engine through its internal interface: streams, bounds,
// reset, delay and gain, every pair of the standard rates, and the rows of
// every table against the committed hashes.
#include "hq/hq_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hq/hq_drift.h"
#include "hq/hq_table.h"
#include "support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;
using res::HqConverter;
using res::HqStatus;

constexpr int32_t kRates[] = {8000,  11025, 12000, 16000, 22050, 24000,  32000,
                              44100, 48000, 64000, 88200, 96000, 176400, 192000};
constexpr int32_t kQualities[] = {res::kHqMedium, res::kHqHigh};

struct Deleter {
  void operator()(HqConverter* s) const { res::hq_free(s); }
};
using Conv = std::unique_ptr<HqConverter, Deleter>;

Conv make(int32_t in, int32_t out, int32_t ch, int32_t q) {
  HqStatus st = HqStatus::kNoMemory;
  Conv c(res::hq_create(in, out, ch, q, &st));
  EXPECT_EQ(st, HqStatus::kOk) << in << "->" << out << " ch " << ch << " q " << q;
  return c;
}

// Runs the blocks through the converter, checking each count against the
// exact bound first.
Samples run(HqConverter* s, const Samples& in, const std::vector<int>& blocks) {
  const int ch = s->head.channels;
  Samples out, buf;
  size_t pos = 0;
  for (int n : blocks) {
    const int32_t expect = res::hq_output_count(s, n);
    buf.assign(static_cast<size_t>(expect) * ch + 1, 0);
    const int32_t got = res::hq_process(s, in.data() + pos, n, buf.data());
    EXPECT_EQ(got, expect);
    out.insert(out.end(), buf.begin(), buf.begin() + got * ch);
    pos += static_cast<size_t>(n) * ch;
  }
  return out;
}

std::vector<int> split(int total, uint32_t seed, int max_block) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> len(0, max_block);
  std::vector<int> b;
  while (total > 0) {
    const int n = std::min(total, len(gen));
    b.push_back(n);
    total -= n;
  }
  return b;
}

TEST(HqEngine, RefusesBadArgumentsWithTheirReason) {
  struct Case {
    int32_t in, out, ch, q;
    HqStatus why;
  } cases[] = {
      {0, 48000, 1, res::kHqHigh, HqStatus::kBadRate},
      {-44100, 48000, 1, res::kHqHigh, HqStatus::kBadRate},
      {44100, 7999, 1, res::kHqHigh, HqStatus::kBadRate},
      {192001, 48000, 1, res::kHqMedium, HqStatus::kBadRate},
      {44100, 48000, 0, res::kHqHigh, HqStatus::kBadChannels},
      {44100, 48000, 9, res::kHqHigh, HqStatus::kBadChannels},
      {44100, 48000, 2, 0, HqStatus::kBadQuality},
      {44100, 48000, 2, 3, HqStatus::kBadQuality},
      {44100, 48001, 1, res::kHqHigh, HqStatus::kBadPair},  // 48001 phases
      {8000, 191999, 1, res::kHqMedium, HqStatus::kBadPair},
  };
  for (const Case& c : cases) {
    HqStatus st = HqStatus::kOk;
    EXPECT_EQ(res::hq_create(c.in, c.out, c.ch, c.q, &st), nullptr);
    EXPECT_EQ(st, c.why) << c.in << "->" << c.out << " ch " << c.ch << " q " << c.q;
  }
  // Rates beside the standard ones are served when their table fits.
  HqStatus st = HqStatus::kNoMemory;
  Conv odd(res::hq_create(44100, 50000, 3, res::kHqHigh, &st));
  EXPECT_NE(odd, nullptr);
  EXPECT_EQ(st, HqStatus::kOk);
}

// Every pair and both qualities create, convert a tone in ragged blocks with
// exact counts, and keep its level within the passband tolerance.
TEST(HqEngine, EveryStandardPairConverts) {
  for (int32_t q : kQualities) {
    for (int32_t in : kRates) {
      for (int32_t out : kRates) {
        const int ch = (in + out) % 3 == 0 ? 2 : 1;
        Conv c = make(in, out, ch, q);
        ASSERT_NE(c, nullptr);
        const int frames = std::max(4000, in / 10);
        Samples x(static_cast<size_t>(frames) * ch);
        const double f = 0.2 * std::min(in, out);
        for (int i = 0; i < frames; ++i) {
          for (int k = 0; k < ch; ++k) {
            x[static_cast<size_t>(i) * ch + k] =
                static_cast<int16_t>(std::lround(16000.0 * std::sin(2 * M_PI * f * i / in + k)));
          }
        }
        const Samples y = run(c.get(), x, split(frames, static_cast<uint32_t>(in + out), 2048));
        const int64_t expect_total = static_cast<int64_t>(frames) * out / in;
        EXPECT_NEAR(static_cast<double>(y.size() / ch), static_cast<double>(expect_total), 1.0)
            << in << "->" << out;
        // RMS over the second half (past the filter's start).
        double e = 0;
        const size_t n = y.size() / ch;
        for (size_t i = n / 2; i < n; ++i) {
          e += static_cast<double>(y[i * ch]) * y[i * ch];
        }
        const double rms = std::sqrt(e / static_cast<double>(n - n / 2));
        const double db = 20 * std::log10(rms / (16000.0 / std::sqrt(2.0)));
        EXPECT_NEAR(db, 0.0, q == res::kHqHigh ? 0.1 : 0.3) << in << "->" << out << " q " << q;
      }
    }
  }
}

TEST(HqEngine, AnyBlockSplitGivesTheSameStream) {
  const int32_t pairs[][2] = {{44100, 48000}, {48000, 44100}, {48000, 16000},  {16000, 48000},
                              {8000, 11025},  {192000, 8000}, {11025, 192000}, {96000, 96000}};
  for (int32_t q : kQualities) {
    for (const auto& p : pairs) {
      for (int ch : {1, 2, 3, 8}) {
        const int frames = 9000;
        const Samples x = res_test::random_samples(static_cast<size_t>(frames) * ch,
                                                   static_cast<uint32_t>(p[0] + ch));
        Conv a = make(p[0], p[1], ch, q);
        std::vector<int> whole;
        for (int left = frames; left > 0; left -= 2048) {
          whole.push_back(std::min(left, 2048));
        }
        const Samples ref = run(a.get(), x, whole);
        for (uint32_t seed : {1u, 2u}) {
          Conv b = make(p[0], p[1], ch, q);
          EXPECT_EQ(run(b.get(), x, split(frames, seed, seed == 1 ? 7 : 2048)), ref)
              << p[0] << "->" << p[1] << " ch " << ch << " q " << q;
        }
      }
    }
  }
}

// Each channel of an interleaved stream comes out exactly as that channel
// converted alone: the staging of the block and the channel groups of the
// walk keep every channel on its own samples.
TEST(HqEngine, ChannelsAreConvertedIndependently) {
  const int32_t pairs[][2] = {{96000, 48000}, {44100, 16000}, {16000, 48000}, {48000, 44100}};
  for (int32_t q : kQualities) {
    for (const auto& p : pairs) {
      for (int ch : {2, 3, 8}) {
        const int frames = 5000;
        const Samples x = res_test::random_samples(static_cast<size_t>(frames) * ch,
                                                   static_cast<uint32_t>(p[1] + ch));
        const std::vector<int> blocks = split(frames, static_cast<uint32_t>(ch), 2048);
        Conv all = make(p[0], p[1], ch, q);
        const Samples y = run(all.get(), x, blocks);
        for (int c = 0; c < ch; ++c) {
          Samples xc(frames);
          for (int i = 0; i < frames; ++i) {
            xc[static_cast<size_t>(i)] = x[static_cast<size_t>(i) * ch + c];
          }
          Conv one = make(p[0], p[1], 1, q);
          const Samples yc = run(one.get(), xc, blocks);
          ASSERT_EQ(yc.size() * ch, y.size());
          Samples column(yc.size());
          for (size_t i = 0; i < yc.size(); ++i) {
            column[i] = y[i * ch + c];
          }
          EXPECT_EQ(column, yc) << p[0] << "->" << p[1] << " q " << q << " channel " << c << " of "
                                << ch;
        }
      }
    }
  }
}

TEST(HqEngine, ResetGivesAFreshConverter) {
  for (int32_t q : kQualities) {
    for (int ch : {1, 2}) {
      const Samples x = res_test::random_samples(5000u * ch, 9);
      Conv fresh = make(44100, 16000, ch, q);
      Conv used = make(44100, 16000, ch, q);
      run(used.get(), x, {1234, 17, 3});
      res::hq_reset(used.get());
      EXPECT_EQ(run(used.get(), x, {2048, 2048, 904}), run(fresh.get(), x, {2048, 2048, 904}));
    }
  }
}

// hq_min_input is the fewest frames giving at least n outputs, from any state.
TEST(HqEngine, MinimalInputIsExact) {
  const int32_t pairs[][2] = {{44100, 48000},  {48000, 44100}, {192000, 8000},
                              {11025, 192000}, {16000, 48000}, {48000, 48000}};
  for (const auto& p : pairs) {
    Conv c = make(p[0], p[1], 1, res::kHqMedium);
    const Samples x = res_test::random_samples(20000, 3);
    size_t pos = 0;
    for (int round = 0; round < 12; ++round) {
      for (uint32_t want : {0u, 1u, 2u, 7u, 100u, 2048u, 40000u, 4000000000u}) {
        const int64_t b = res::hq_min_input(c.get(), want);
        // Outputs from b and from b - 1 frames, counted with the exact bound
        // on a copy of the position only.
        auto outputs = [&](int64_t frames) {
          HqConverter probe = *c;
          int64_t total = 0;
          while (frames > 0) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames, 2048));
            const int32_t k = res::hq_output_count(&probe, n);
            total += k;
            // Advance the position as process would, without touching buffers.
            probe.pos_int += static_cast<int64_t>(k) * probe.step_int;
            const uint64_t f = probe.pos_frac + static_cast<uint64_t>(k) * probe.step_frac;
            probe.pos_int += static_cast<int64_t>(f / probe.unit) - n;
            probe.pos_frac = f % probe.unit;
            frames -= n;
          }
          return total;
        };
        if (want > 200000) {  // too long to count: check the formula's size
          EXPECT_NEAR(static_cast<double>(b), static_cast<double>(want) * p[0] / p[1],
                      1.0 + 1e-9 * want * p[0] / p[1]);
          continue;
        }
        if (p[0] == p[1]) {
          EXPECT_EQ(b, want);
          continue;
        }
        EXPECT_GE(outputs(b), want) << p[0] << "->" << p[1] << " want " << want;
        if (b > 0) {
          EXPECT_LT(outputs(b - 1), want) << p[0] << "->" << p[1] << " want " << want;
        }
      }
      const int n = 1 + (round * 397) % 700;
      Samples out(static_cast<size_t>(res::hq_output_count(c.get(), n)) + 1);
      res::hq_process(c.get(), x.data() + pos, n, out.data());
      pos += static_cast<size_t>(n);
    }
  }
}

// A constant comes out exactly (every row sums to one), an impulse on a 1:3
// pair peaks on the reported delay with a symmetric response; the reported
// delay is the centroid of the response on falling and fractional pairs.
TEST(HqEngine, DcImpulseAndDelay) {
  for (int32_t q : kQualities) {
    for (const auto& p : std::vector<std::array<int32_t, 2>>{
             {44100, 48000}, {48000, 16000}, {8000, 192000}, {192000, 11025}}) {
      Conv c = make(p[0], p[1], 2, q);
      const Samples x(2 * 20000, -12345);
      const Samples y = run(c.get(), x, split(20000, 4, 2048));
      res::HqFacts f;
      res::hq_describe(c.get(), &f);
      const size_t settle = static_cast<size_t>(2 * f.delay_num / f.delay_den) + 2;
      for (size_t i = settle * 2; i < y.size(); ++i) {
        ASSERT_EQ(y[i], -12345) << p[0] << "->" << p[1] << " at " << i / 2;
      }
    }
    Conv c = make(16000, 48000, 1, q);
    Samples x(3000, 0);
    x[0] = 20000;
    const Samples y = run(c.get(), x, {2048, 952});
    res::HqFacts f;
    res::hq_describe(c.get(), &f);
    ASSERT_EQ(f.delay_den, 1);
    const int64_t d = f.delay_num;
    EXPECT_EQ(d, q == res::kHqHigh ? 63 : 24);
    for (int64_t j = 1; j <= d; ++j) {
      EXPECT_GT(y[static_cast<size_t>(d)], std::abs(y[static_cast<size_t>(d + j)])) << j;
      EXPECT_NEAR(y[static_cast<size_t>(d + j)], y[static_cast<size_t>(d - j)], 1) << j;
    }
  }
  for (int32_t q : kQualities) {
    for (const auto& p : std::vector<std::array<int32_t, 2>>{
             {44100, 48000}, {48000, 44100}, {48000, 16000}, {44100, 16000}}) {
      Conv c = make(p[0], p[1], 1, q);
      Samples x(8000, 0);
      x[0] = 32000;
      const Samples y = run(c.get(), x, {2048, 2048, 2048, 1856});
      double s = 0, sn = 0;
      for (size_t i = 0; i < y.size(); ++i) {
        s += y[i];
        sn += static_cast<double>(i) * y[i];
      }
      res::HqFacts f;
      res::hq_describe(c.get(), &f);
      EXPECT_NEAR(sn / s, static_cast<double>(f.delay_num) / static_cast<double>(f.delay_den), 0.05)
          << p[0] << "->" << p[1];
    }
  }
}

// A tone in the stopband of a falling pair, and the image of a rising one,
// stay below the quality's rejection.
TEST(HqEngine, StopbandTonesAreRejected) {
  struct Case {
    int32_t in, out;
    double tone;  // Hz
  } cases[] = {{48000, 16000, 0.56 * 16000 + 1200},
               {44100, 16000, 12000},
               {48000, 32000, 20000},
               {96000, 48000, 30000}};
  for (int32_t q : kQualities) {
    for (const Case& c : cases) {
      Conv conv = make(c.in, c.out, 1, q);
      const int frames = c.in;  // one second
      Samples x(static_cast<size_t>(frames));
      for (int i = 0; i < frames; ++i) {
        x[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(30000.0 * std::sin(2 * M_PI * c.tone * i / c.in)));
      }
      const Samples y = run(conv.get(), x, split(frames, 5, 2048));
      double e = 0;
      for (size_t i = y.size() / 2; i < y.size(); ++i) {
        e += static_cast<double>(y[i]) * y[i];
      }
      const double rms = std::sqrt(e / static_cast<double>(y.size() - y.size() / 2));
      // Output rounding alone leaves about 0.29 LSB RMS: test the filter, not
      // the rounding, with a limit just above it for HIGH.
      const double limit_db = q == res::kHqHigh ? -85.0 : -70.0;
      EXPECT_LT(20 * std::log10((rms + 1e-9) / (30000.0 / std::sqrt(2.0))), limit_db)
          << c.in << "->" << c.out << " tone " << c.tone << " q " << q;
    }
  }
}

TEST(HqEngine, ConvertersOfOneRatioShareTheirTable) {
  Conv a = make(44100, 48000, 1, res::kHqHigh);
  Conv b = make(88200, 96000, 2, res::kHqHigh);
  Conv m = make(44100, 48000, 1, res::kHqMedium);
  EXPECT_EQ(a->table, b->table);
  EXPECT_EQ(a->fine, b->fine);
  EXPECT_NE(a->table, m->table);
  EXPECT_EQ(a->table->refs, 2);
  b.reset();
  EXPECT_EQ(a->table->refs, 1);
  res::HqFacts f;
  res::hq_describe(a.get(), &f);
  EXPECT_EQ(f.up, 160);
  EXPECT_EQ(f.down, 147);
  EXPECT_EQ(f.bytes, a->bytes + a->table->bytes + a->fine->bytes);
  EXPECT_EQ(f.block_multiple, 1);
  EXPECT_EQ(f.max_block, 2048);
}

// The worst input for one output: every sample of its window at full scale
// with the sign of its coefficient. The sums then reach the largest values
// any input can give; the output must be what 64-bit arithmetic without any
// wrap gives, saturated.
TEST(HqEngine, WorstCaseWindowsSaturateWithoutWrap) {
  struct Case {
    int32_t in, out, q;
  } cases[] = {{48000, 16000, res::kHqHigh},
               {192000, 8000, res::kHqHigh},
               {96000, 48000, res::kHqMedium},
               {48000, 24000, res::kHqHigh}};
  for (const Case& c : cases) {
    for (int sign : {1, -1}) {
      Conv conv = make(c.in, c.out, 1, c.q);
      const res::HqTable& t = *conv->table;
      ASSERT_EQ(t.up, 1);  // one row: the window of output n ends at frame n * M
      const int32_t n0 = 40;
      const int64_t end = static_cast<int64_t>(n0) * t.down;
      Samples x(static_cast<size_t>(end + 1), 0);
      int64_t hi = 0, lo = 0;
      for (int32_t m = 0; m < t.taps; ++m) {
        const int64_t coef =
            t.parts == 2 ? int64_t{t.rows[m]} * (int64_t{1} << t.lo_bits) + t.rows[t.taps + m]
                         : t.rows[m];
        const int64_t j = end - t.taps + 1 + m;
        if (j < 0) {
          continue;
        }
        x[static_cast<size_t>(j)] =
            static_cast<int16_t>((coef >= 0) == (sign > 0) ? 32767 : -32768);
        hi += int64_t{x[static_cast<size_t>(j)]} * t.rows[m];
        lo += t.parts == 2 ? int64_t{x[static_cast<size_t>(j)]} * t.rows[t.taps + m] : 0;
      }
      std::vector<int> blocks;
      for (int64_t left = static_cast<int64_t>(x.size()); left > 0; left -= 2048) {
        blocks.push_back(static_cast<int>(std::min<int64_t>(left, 2048)));
      }
      const Samples y = run(conv.get(), x, blocks);
      ASSERT_GT(y.size(), static_cast<size_t>(n0));
      const int64_t k = t.parts == 2 ? t.lo_bits : 0;
      const int64_t r = (hi + (lo >> k) + 8192) >> 14;
      const int64_t want = r > 32767 ? 32767 : (r < -32768 ? -32768 : r);
      EXPECT_EQ(y[static_cast<size_t>(n0)], want) << c.in << "->" << c.out << " sign " << sign;
      EXPECT_EQ(want, sign > 0 ? 32767 : -32768);  // such a window overshoots full scale
    }
  }
}

uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    h = (h ^ b[i]) * 1099511628211ull;
  }
  return h;
}

// The rows of every table, hashed, against the committed list: the same on
// every platform the suite runs on. MULO_RES_WRITE_HQ_HASHES=<file> writes the
// list this build computes.
TEST(HqEngine, TablesMatchTheCommittedHashes) {
  std::ostringstream now;
  for (int32_t q : kQualities) {
    for (int32_t in : kRates) {
      for (int32_t out : kRates) {
        int32_t a = in, b = out;
        while (b != 0) {
          const int32_t t = a % b;
          a = b;
          b = t;
        }
        if (in == out) {
          continue;
        }
        bool no_memory = false;
        res::HqTable* t = res::hq_table_build(out / a, in / a, q, &no_memory);
        ASSERT_NE(t, nullptr) << in << "->" << out;
        uint64_t h = 14695981039346656037ull;
        const int32_t shape[] = {t->up, t->down, t->taps, t->delay_in, t->parts, t->lo_bits};
        h = fnv(h, shape, sizeof shape);
        for (size_t i = 0; i < static_cast<size_t>(t->up) * t->row_stride; ++i) {
          const uint16_t v = static_cast<uint16_t>(t->rows[i]);
          const unsigned char le[2] = {static_cast<unsigned char>(v & 0xFF),
                                       static_cast<unsigned char>(v >> 8)};
          h = fnv(h, le, 2);
        }
        char line[96];
        std::snprintf(line, sizeof line, "%d %d %d %016llx\n", static_cast<int>(q),
                      static_cast<int>(in), static_cast<int>(out),
                      static_cast<unsigned long long>(h));
        now << line;
        res::hq_table_destroy(t);
      }
    }
  }
  if (const char* w = std::getenv("MULO_RES_WRITE_HQ_HASHES")) {
    std::ofstream(w) << now.str();
  }
  std::ifstream f(std::string(MULO_RES_SOURCE_DIR) + "/tests/data/hq_table_hashes.txt");
  ASSERT_TRUE(f.good());
  std::stringstream committed;
  committed << f.rdbuf();
  EXPECT_EQ(now.str(), committed.str());
}

}  // namespace
