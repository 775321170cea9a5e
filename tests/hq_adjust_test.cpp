// SPDX-License-Identifier: MIT
// ZIR_Resampler_SetRatioAdjust through the public functions: refusals that
// change nothing, the exact long-run count, exact bounds at any adjustment
// and state, a step of the adjustment without a transient, Reset and GetInfo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mulo_res.h"
#include "support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;

ResamplerHandle make(int32_t in, int32_t out, int32_t ch, int32_t q) {
  int32_t err = 0;
  ResamplerHandle h = ZIR_Resampler_CreateEx(in, out, ch, q, &err);
  EXPECT_NE(h, nullptr) << in << "->" << out << " err " << err;
  return h;
}

// Converts `in` in blocks of `block` frames; appends the output.
int64_t feed(ResamplerHandle h, int ch, const int16_t* in, int64_t frames, int block,
             Samples* out) {
  Samples buf;
  int64_t produced = 0;
  for (int64_t pos = 0; pos < frames;) {
    const int n = static_cast<int>(std::min<int64_t>(block, frames - pos));
    const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(n));
    buf.assign(static_cast<size_t>(bound) * ch + 1, 0);
    const int32_t got =
        ZIR_Resampler_Process(h, in + pos * ch, static_cast<uint32_t>(n), buf.data());
    EXPECT_EQ(got, bound);
    if (got < 0) {
      return produced;
    }
    if (out != nullptr) {
      out->insert(out->end(), buf.begin(), buf.begin() + got * ch);
    }
    produced += got;
    pos += n;
  }
  return produced;
}

TEST(HqAdjust, RefusalsSayWhyAndChangeNothing) {
  EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(nullptr, 0), RES_ERR_NULL_HANDLE);
  ResamplerHandle def = ZIR_Resampler_Create(48000, 44100, 1);
  EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(def, 1000), RES_ERR_NOT_ADJUSTABLE);
  EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(def, 0), RES_ERR_NOT_ADJUSTABLE);
  ZIR_Resampler_Destroy(def);
  def = ZIR_Resampler_CreateEx(16000, 8000, 2, ZIR_QUALITY_DEFAULT, nullptr);
  EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(def, -5), RES_ERR_NOT_ADJUSTABLE);
  ZIR_Resampler_Destroy(def);
  const std::string text = ZIR_Resampler_StrError(RES_ERR_NOT_ADJUSTABLE);
  EXPECT_NE(text, "unknown error");
  EXPECT_NE(text, ZIR_Resampler_StrError(RES_ERR_INVALID_ARG));

  // Out of range: refused, and the stream is the one of an untouched converter.
  const Samples x = res_test::random_samples(9000, 3);
  for (int32_t in_rate : {44100, 48000}) {
    ResamplerHandle a = make(in_rate, 48000, 1, ZIR_QUALITY_HIGH);
    ResamplerHandle b = make(in_rate, 48000, 1, ZIR_QUALITY_HIGH);
    Samples ya, yb;
    feed(a, 1, x.data(), 3000, 1000, &ya);
    feed(b, 1, x.data(), 3000, 1000, &yb);
    EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(a, 3000), 0);
    for (int32_t bad : {10000001, -10000001, INT32_MIN, INT32_MAX}) {
      EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(b, bad), RES_ERR_INVALID_ARG);
      EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(a, bad), RES_ERR_INVALID_ARG);
    }
    ResamplerHandle c = make(in_rate, 48000, 1, ZIR_QUALITY_HIGH);
    EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(c, 3000), 0);
    Samples yc;
    feed(c, 1, x.data(), 3000, 1000, &yc);
    EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(b, 0), 0);  // 0 at the nominal ratio: nothing moves
    feed(a, 1, x.data() + 3000, 6000, 777, &ya);
    feed(b, 1, x.data() + 3000, 6000, 777, &yb);
    ResamplerHandle n = make(in_rate, 48000, 1, ZIR_QUALITY_HIGH);
    Samples yn;
    feed(n, 1, x.data(), 9000, 1000, &yn);
    EXPECT_EQ(yb, yn) << "a refusal or a zero adjustment changed the stream";
    EXPECT_NE(ya, yn);
    for (ResamplerHandle h : {a, b, c, n}) {
      ZIR_Resampler_Destroy(h);
    }
  }
}

// After N input frames at a fixed adjustment the count is within one frame
// of N (out / in) (1 + ppb 10^-9) (the benchmark runs N = 10^8).
TEST(HqAdjust, LongRunCountIsExact) {
  struct Case {
    int32_t in, out, ppb;
  } cases[] = {{8000, 192000, 10000000}, {8000, 192000, -10000000}, {44100, 48000, 1000000},
               {48000, 44100, -1000000}, {48000, 48000, 250000},    {48000, 16000, 7},
               {16000, 48000, -123457},  {192000, 8000, 9999999}};
  const int64_t n = 400000;
  const Samples x(static_cast<size_t>(2048), 0);
  for (const Case& c : cases) {
    ResamplerHandle h = make(c.in, c.out, 1, ZIR_QUALITY_MEDIUM);
    ASSERT_EQ(ZIR_Resampler_SetRatioAdjust(h, c.ppb), 0);
    int64_t produced = 0;
    for (int64_t pos = 0; pos < n; pos += 2048) {
      produced += feed(h, 1, x.data(), std::min<int64_t>(2048, n - pos), 2048, nullptr);
    }
    const double want = static_cast<double>(n) * c.out / c.in * (1.0 + c.ppb * 1e-9);
    EXPECT_LE(std::fabs(static_cast<double>(produced) - want), 1.0 + 1e-6)
        << c.in << "->" << c.out << " ppb " << c.ppb << " produced " << produced;
    ZIR_Resampler_Destroy(h);
  }
}

// GetMaxOutputNum is exactly what the next call writes (checked by feed) and
// GetMinInputNum is the fewest frames that yield the count, at random
// adjustments and states: two converters fed alike, one then given one
// frame fewer.
TEST(HqAdjust, BoundsAreExactAtAnyAdjustment) {
  std::mt19937 gen(1515);
  std::uniform_int_distribution<int32_t> ppb(-10000000, 10000000);
  std::uniform_int_distribution<int> len(0, 2048);
  const int32_t pairs[][2] = {{44100, 48000}, {48000, 44100}, {16000, 48000},
                              {48000, 8000},  {48000, 48000}, {8000, 192000}};
  const Samples x = res_test::random_samples(2 * 40000, 9);
  for (const auto& p : pairs) {
    for (int trial = 0; trial < 6; ++trial) {
      const int ch = 1 + trial % 2;
      const int32_t q = trial % 3 == 0 ? ZIR_QUALITY_HIGH : ZIR_QUALITY_MEDIUM;
      ResamplerHandle a = make(p[0], p[1], ch, q);
      ResamplerHandle b = make(p[0], p[1], ch, q);
      int64_t pos = 0;
      for (int i = 0; i < 3; ++i) {
        const int32_t v = trial == 5 && i == 2 ? 0 : ppb(gen);
        ASSERT_EQ(ZIR_Resampler_SetRatioAdjust(a, v), 0);
        ASSERT_EQ(ZIR_Resampler_SetRatioAdjust(b, v), 0);
        const int n = len(gen);
        feed(a, ch, x.data() + pos * ch, n, 2048, nullptr);
        feed(b, ch, x.data() + pos * ch, n, 2048, nullptr);
        pos += n;
      }
      const uint32_t want = 1 + static_cast<uint32_t>(len(gen)) * 3;
      const int32_t need = ZIR_Resampler_GetMinInputNum(a, want);
      ASSERT_GT(need, 0);
      ASSERT_LT(pos + need, 40000);
      EXPECT_GE(feed(a, ch, x.data() + pos * ch, need, 2048, nullptr), want);
      EXPECT_LT(feed(b, ch, x.data() + pos * ch, need - 1, 2048, nullptr), want)
          << p[0] << "->" << p[1] << " trial " << trial;
      ZIR_Resampler_Destroy(a);
      ZIR_Resampler_Destroy(b);
    }
  }
}

// Residual of a tone against the best fit of a sine at the output positions
// the ratio in force prescribes, over outputs [from, to): dB re the tone.
double residual_db(const Samples& y, const std::vector<double>& t, double cycles_per_frame,
                   size_t from, size_t to) {
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (size_t i = from; i < to; ++i) {
    const double ph = 2 * M_PI * cycles_per_frame * t[i];
    const double s = std::sin(ph), c = std::cos(ph);
    ss += s * s;
    sc += s * c;
    cc += c * c;
    ys += y[i] * s;
    yc += y[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double err = 0;
  for (size_t i = from; i < to; ++i) {
    const double ph = 2 * M_PI * cycles_per_frame * t[i];
    const double e = y[i] - (a * std::sin(ph) + b * std::cos(ph));
    err += e * e;
  }
  const double amp2 = (a * a + b * b) / 2;
  return 10 * std::log10(err / static_cast<double>(to - from) / amp2);
}

// A step of +-1000 ppm in mid-stream on a -1 dBFS 1 kHz tone: the residual
// around the step against a sine at the prescribed positions (nominal step
// before, adjusted after, no jump) stays at the level of a run without a
// step, below the THD+N bar of the quality.
TEST(HqAdjust, StepLeavesNoTransient) {
  struct Case {
    int32_t in, out, q;
    double bar_db;
  } cases[] = {{48000, 44100, ZIR_QUALITY_HIGH, -88},
               {48000, 48000, ZIR_QUALITY_HIGH, -88},
               {16000, 48000, ZIR_QUALITY_HIGH, -88},
               {44100, 48000, ZIR_QUALITY_MEDIUM, -68},
               {48000, 16000, ZIR_QUALITY_MEDIUM, -68}};
  for (const Case& c : cases) {
    for (int32_t ppb : {1000000, -1000000}) {
      const int64_t frames = c.in;  // one second
      Samples x(static_cast<size_t>(frames));
      const double f = 1000.0 / c.in;
      for (int64_t i = 0; i < frames; ++i) {
        x[static_cast<size_t>(i)] = static_cast<int16_t>(
            std::lrint(29204.0 * std::sin(2 * M_PI * f * static_cast<double>(i))));
      }
      const int64_t half = frames / 2 / 480 * 480;
      double db[2];
      for (int stepped = 0; stepped < 2; ++stepped) {
        ResamplerHandle h = make(c.in, c.out, 1, c.q);
        Samples y;
        feed(h, 1, x.data(), half, 480, &y);
        const size_t j0 = y.size();
        if (stepped != 0) {
          ASSERT_EQ(ZIR_Resampler_SetRatioAdjust(h, ppb), 0);
        }
        feed(h, 1, x.data() + half, frames - half, 480, &y);
        // Positions in input frames: the nominal step up to output j0, then
        // the adjusted one (equal rates leave the copy at the step, which the
        // fit's phase cannot absorb: their positions restart at the input
        // frame the next output copies).
        const double step = static_cast<double>(c.in) / c.out;
        const double adj = stepped != 0 ? step / (1.0 + ppb * 1e-9) : step;
        std::vector<double> t(y.size());
        for (size_t j = 0; j < y.size(); ++j) {
          t[j] = j < j0 ? step * static_cast<double>(j)
                        : step * static_cast<double>(j0) + adj * static_cast<double>(j - j0);
        }
        const size_t span = static_cast<size_t>(c.out / 20);  // 50 ms each side
        db[stepped] = residual_db(y, t, f, j0 - span, std::min(y.size(), j0 + span));
        ZIR_Resampler_Destroy(h);
      }
      EXPECT_LT(db[1], c.bar_db) << c.in << "->" << c.out << " ppb " << ppb;
      EXPECT_LT(db[1], db[0] + 3.0)
          << c.in << "->" << c.out << " ppb " << ppb << " nominal " << db[0];
      std::printf("%d->%d q%d ppb %d: residual %.1f dB (no step %.1f dB)\n", c.in, c.out, c.q, ppb,
                  db[1], db[0]);
    }
  }
}

// Adjusted from the first block on, a tone near the passband's edge (0.38 of
// the lower rate, where an error in the output's timing weighs most) stays
// as clean as the level's THD+N bar: a row picked near the position instead
// of interpolated leaves about -56 dB here at MEDIUM.
TEST(HqAdjust, ToneNearThePassbandEdgeStaysClean) {
  struct Case {
    int32_t in, out, q;
    double bar_db;
  } cases[] = {{16000, 48000, ZIR_QUALITY_MEDIUM, -68}, {44100, 48000, ZIR_QUALITY_MEDIUM, -68},
               {48000, 44100, ZIR_QUALITY_MEDIUM, -68}, {8000, 48000, ZIR_QUALITY_MEDIUM, -68},
               {16000, 48000, ZIR_QUALITY_HIGH, -88},   {48000, 16000, ZIR_QUALITY_HIGH, -88}};
  for (const Case& c : cases) {
    for (int32_t ppb : {1000000, -1000000}) {
      const int64_t frames = c.in / 2;
      const double f = 0.38 * std::min(c.in, c.out) / c.in;
      Samples x(static_cast<size_t>(frames));
      for (int64_t i = 0; i < frames; ++i) {
        x[static_cast<size_t>(i)] = static_cast<int16_t>(
            std::lrint(29204.0 * std::sin(2 * M_PI * f * static_cast<double>(i))));
      }
      ResamplerHandle h = make(c.in, c.out, 1, c.q);
      ASSERT_EQ(ZIR_Resampler_SetRatioAdjust(h, ppb), 0);
      Samples y;
      feed(h, 1, x.data(), frames, 512, &y);
      ZIR_Resampler_Destroy(h);
      const double adj = static_cast<double>(c.in) / c.out / (1.0 + ppb * 1e-9);
      std::vector<double> t(y.size());
      for (size_t j = 0; j < y.size(); ++j) {
        t[j] = adj * static_cast<double>(j);
      }
      // Past the filter's start, short of the end.
      const double db = residual_db(y, t, f, y.size() / 8, y.size() - y.size() / 8);
      EXPECT_LT(db, c.bar_db) << c.in << "->" << c.out << " q " << c.q << " ppb " << ppb;
      std::printf("%d->%d q%d ppb %d: residual %.1f dB at %.0f Hz\n", c.in, c.out, c.q, ppb, db,
                  f * c.in);
    }
  }
}

TEST(HqAdjust, ResetReturnsToTheNominalRatioAndInfoTellsTheRatio) {
  const Samples x = res_test::random_samples(2 * 8000, 21);
  ResamplerHandle h = make(44100, 48000, 2, ZIR_QUALITY_HIGH);
  ZirResamplerInfo info;
  info.struct_size = sizeof info;
  ASSERT_EQ(ZIR_Resampler_GetInfo(h, &info), 0);
  EXPECT_EQ(info.adjust_ppb, 0);
  EXPECT_EQ(info.ratio_num, 160);
  EXPECT_EQ(info.ratio_den, 147);
  EXPECT_EQ(info.adj_delay_num * info.delay_den, info.delay_num * info.adj_delay_den);
  ASSERT_EQ(ZIR_Resampler_SetRatioAdjust(h, -250000), 0);
  ASSERT_EQ(ZIR_Resampler_GetInfo(h, &info), 0);
  EXPECT_EQ(info.adjust_ppb, -250000);
  // 160/147 * (1 - 1/4000) = 160 * 3999 / (147 * 4000), reduced by 12 * 40
  EXPECT_EQ(info.ratio_num, 1333);
  EXPECT_EQ(info.ratio_den, 1225);
  feed(h, 2, x.data(), 5000, 1000, nullptr);
  ASSERT_EQ(ZIR_Resampler_GetInfo(h, &info), 0);
  // 5000 frames in: the next output lies within one step after frame 5000.
  const double next =
      static_cast<double>(info.position_num) / static_cast<double>(info.position_den);
  EXPECT_GE(next, -1.0);
  EXPECT_LT(next, 147.0 / 160 / (1 - 2.5e-4));
  EXPECT_EQ(ZIR_Resampler_Reset(h), 0);
  ASSERT_EQ(ZIR_Resampler_GetInfo(h, &info), 0);
  EXPECT_EQ(info.adjust_ppb, 0);
  EXPECT_EQ(info.position_num, 0);
  Samples ya, yb;
  feed(h, 2, x.data(), 8000, 1000, &ya);
  ResamplerHandle n = make(44100, 48000, 2, ZIR_QUALITY_HIGH);
  feed(n, 2, x.data(), 8000, 1000, &yb);
  EXPECT_EQ(ya, yb);
  ZIR_Resampler_Destroy(h);
  ZIR_Resampler_Destroy(n);

  // Engines without an adjustable ratio report their nominal ratio.
  ResamplerHandle d = ZIR_Resampler_Create(48000, 44100, 1);
  ASSERT_EQ(ZIR_Resampler_GetInfo(d, &info), 0);
  EXPECT_EQ(info.ratio_num, 147);
  EXPECT_EQ(info.ratio_den, 160);
  EXPECT_EQ(info.adjust_ppb, 0);
  ZIR_Resampler_Destroy(d);
}

}  // namespace
