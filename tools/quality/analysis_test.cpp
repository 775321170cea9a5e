// SPDX-License-Identifier: MIT
// Checks the report's measures on signals and converters whose answers are
// known exactly, so a wrong scale, window or line bookkeeping shows up here
// and not as a plausible-looking number in the report.
#include "analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>

namespace quality {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Equal rates: delays by a whole number of frames, or averages two frames.
class DelayStream final : public Stream {
 public:
  DelayStream(size_t delay, bool average) : history_(delay, 0), average_(average) {}
  bool process(const int16_t* in, uint32_t n, std::vector<int16_t>* out, std::string*) override {
    for (uint32_t i = 0; i < n; ++i) {
      history_.push_back(in[i]);
      const int16_t now = history_.front();
      history_.pop_front();
      out->push_back(average_ ? static_cast<int16_t>((now + last_) / 2) : now);
      last_ = now;
    }
    return true;
  }

 private:
  std::deque<int16_t> history_;
  bool average_;
  int16_t last_ = 0;
};

// Equal rates: time-aligned output, but the newest `held` frames are kept back.
class WithholdStream final : public Stream {
 public:
  explicit WithholdStream(size_t held) : held_(held) {}
  bool process(const int16_t* in, uint32_t n, std::vector<int16_t>* out, std::string*) override {
    pending_.insert(pending_.end(), in, in + n);
    while (pending_.size() > held_) {
      out->push_back(pending_.front());
      pending_.pop_front();
    }
    return true;
  }

 private:
  size_t held_;
  std::deque<int16_t> pending_;
};

// 1:2 by inserting a zero after every frame: every image as loud as the tone.
class ZeroStuffStream final : public Stream {
 public:
  bool process(const int16_t* in, uint32_t n, std::vector<int16_t>* out, std::string*) override {
    for (uint32_t i = 0; i < n; ++i) {
      out->push_back(in[i]);
      out->push_back(0);
    }
    return true;
  }
};

// 2:1 by dropping every second frame: no anti-alias filter at all.
class DropStream final : public Stream {
 public:
  bool process(const int16_t* in, uint32_t n, std::vector<int16_t>* out, std::string*) override {
    for (uint32_t i = 0; i < n; ++i, ++count_) {
      if (count_ % 2 == 0) {
        out->push_back(in[i]);
      }
    }
    return true;
  }

 private:
  uint64_t count_ = 0;
};

ToneMeasure tone_through(Stream& s, const Pair& p, int64_t q) {
  const RunResult run = run_stream(s, make_tone(p.in_rate, q, kSweepDbfs, tone_input_frames(p)));
  EXPECT_TRUE(run.ok);
  ToneMeasure m;
  std::string error;
  EXPECT_TRUE(measure_tone(p, q, run.out, &m, &error)) << error;
  return m;
}

TEST(QualityLines, ToneLinesFollowTheRatePair) {
  // 8000 -> 16000, 1006.25 Hz: the tone and its image at 6993.75 Hz.
  EXPECT_EQ(tone_lines(8000, 16000, 161), (std::vector<int64_t>{161, 1119}));
  // 48000 -> 8000, 10006.25 Hz folds to 2006.25 Hz and nothing else.
  EXPECT_EQ(tone_lines(48000, 8000, 1601), (std::vector<int64_t>{321}));
  // Equal rates: only the tone.
  EXPECT_EQ(tone_lines(44100, 44100, 161), (std::vector<int64_t>{161}));
  // 44100 -> 48000: gcd 300 Hz; the lines +-f + k*300 Hz that fall in 0..24 kHz.
  const auto lines = tone_lines(44100, 48000, 161);
  EXPECT_EQ(lines.size(), 160u);
  for (int64_t l : lines) {
    EXPECT_EQ(l % 2, 1) << l;  // odd quanta: never on a harmonic of the grid
  }
}

TEST(QualityLines, SweepCoversBandAndHasOneKilohertz) {
  for (const Pair& p : {Pair{8000, 16000}, Pair{48000, 8000}, Pair{64000, 11025}}) {
    const auto tones = sweep_tones(p, false);
    ASSERT_FALSE(tones.empty());
    EXPECT_LT(quanta_hz(tones.back()) * 2, p.in_rate);
    EXPECT_GE(quanta_hz(tones.back()) * 2, p.in_rate - 400);
    bool has_1k = false;
    for (int64_t q : tones) {
      has_1k = has_1k || std::fabs(quanta_hz(q) - 1000.0) < 60.0;
    }
    EXPECT_TRUE(has_1k);
  }
}

TEST(QualityAnalysis, LineAmplitudeOfKnownMixture) {
  const int32_t rate = 16000;
  const size_t n = analysis_frames(rate);
  const double a1 = kFullScale * std::pow(10.0, -3.0 / 20.0);
  const double a2 = a1 * 1e-4;  // -80 dB, a few LSB: well above the rounding noise per line
  std::vector<int16_t> y(n);
  const double q = static_cast<double>(rate_quanta(rate));
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / q;
    y[i] = static_cast<int16_t>(
        std::lround(a1 * std::sin(2 * kPi * 161 * t) + a2 * std::cos(2 * kPi * 1119 * t + 0.3)));
  }
  const Spectrum s = power_spectrum(y.data(), n);
  EXPECT_NEAR(20 * std::log10(line_amplitude(s, 161) / a1), 0.0, 0.001);
  EXPECT_NEAR(20 * std::log10(line_amplitude(s, 1119) / a1), -80.0, 0.5);
  // An empty line reads at the rounding-noise floor, far below both.
  EXPECT_LT(20 * std::log10(line_amplitude(s, 801) / a1), -115.0);
}

TEST(QualityAnalysis, ThdnOfKnownHarmonic) {
  const int32_t rate = 48000;
  const size_t n = analysis_frames(rate);
  const double a = kFullScale * std::pow(10.0, kThdDbfs / 20.0);
  std::vector<int16_t> clean(n);
  std::vector<int16_t> bent(n);
  const double f = quanta_hz(kThdToneQuanta);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    clean[i] = static_cast<int16_t>(std::lround(a * std::sin(2 * kPi * f * t)));
    bent[i] = static_cast<int16_t>(
        std::lround(a * std::sin(2 * kPi * f * t) + a * 1e-3 * std::sin(2 * kPi * 3 * f * t)));
  }
  ThdMeasure m;
  std::string error;
  ASSERT_TRUE(measure_thdn(rate, bent, 0, &m, &error)) << error;
  EXPECT_NEAR(m.thdn_db, -60.0, 0.05);
  EXPECT_NEAR(m.gain_db, 0.0, 0.001);
  // A plain 16-bit sine: only the rounding noise, close to the textbook -98 dB.
  ASSERT_TRUE(measure_thdn(rate, clean, 0, &m, &error)) << error;
  EXPECT_GT(m.thdn_db, -104.0);
  EXPECT_LT(m.thdn_db, -94.0);
}

TEST(QualityAnalysis, LatencyOfKnownDelays) {
  const Pair p{16000, 16000};
  const PulseSignal pulses = make_pulses(p.in_rate, p.in_rate);
  struct Case {
    const char* name;
    std::unique_ptr<Stream> stream;
    double delay;
    double withheld;
  };
  std::vector<Case> cases;
  cases.push_back({"no delay", std::make_unique<DelayStream>(0, false), 0.0, 0.0});
  cases.push_back({"37 frames", std::make_unique<DelayStream>(37, false), 37.0, 0.0});
  cases.push_back({"two-frame mean", std::make_unique<DelayStream>(0, true), 0.5, 0.0});
  cases.push_back({"holds back 300", std::make_unique<WithholdStream>(300), 0.0, 300.0});
  for (Case& c : cases) {
    const RunResult run = run_stream(*c.stream, pulses.samples);
    ASSERT_TRUE(run.ok);
    LatencyMeasure m;
    std::string error;
    ASSERT_TRUE(measure_latency(p, pulses, run, &m, &error)) << c.name << ": " << error;
    EXPECT_NEAR(m.delay_frames, c.delay, 0.01) << c.name;
    EXPECT_NEAR(m.withheld_frames, c.withheld, 0.01) << c.name;
    EXPECT_NEAR(m.latency_frames, c.delay + c.withheld, 0.02) << c.name;
  }
}

TEST(QualityAnalysis, CopyHasFlatResponseAndNoSpurLines) {
  DelayStream copy(0, false);
  const ToneMeasure m = tone_through(copy, {22050, 22050}, 161);
  EXPECT_NEAR(m.main_db, 0.0, 0.001);
  EXPECT_FALSE(m.has_spur_lines);
}

TEST(QualityAnalysis, ZeroStuffingShowsItsImage) {
  ZeroStuffStream up;
  const ToneMeasure m = tone_through(up, {8000, 16000}, 161);
  const double half = 20 * std::log10(0.5);
  EXPECT_NEAR(m.main_db, half, 0.001);
  ASSERT_TRUE(m.has_spur_lines);
  EXPECT_NEAR(m.spur_db, half, 0.001);
  EXPECT_DOUBLE_EQ(m.spur_hz, 8000 - 1006.25);
  ASSERT_EQ(m.images.size(), 1u);
  EXPECT_DOUBLE_EQ(m.images[0].first, 8000 - 1006.25);
}

TEST(QualityAnalysis, DroppingFramesShowsTheAlias) {
  DropStream down;
  const ToneMeasure m = tone_through(down, {16000, 8000}, 4 * 200 + 1);  // 5006.25 Hz
  EXPECT_NEAR(m.main_db, 0.0, 0.001);
  EXPECT_NEAR(m.spur_db, 0.0, 0.001);
  EXPECT_DOUBLE_EQ(m.spur_hz, 8000 - 5006.25);
}

TEST(QualityAnalysis, SweepSummaryPicksBandsAndInterpolates) {
  auto tone = [](double hz, double main, double spur) {
    ToneMeasure t;
    t.tone_hz = hz;
    t.main_db = main;
    t.spur_db = spur;
    t.has_spur_lines = true;
    return t;
  };
  // 16000 -> 8000: passband to 3200 Hz, stopband from 4800 Hz.
  const std::vector<ToneMeasure> tones = {
      tone(10, 3.0, -10),    tone(1000, 0.0, -100), tone(2000, -0.1, -95),  tone(3000, 0.05, -100),
      tone(3500, -1.0, -20), tone(4000, -5.0, -5),  tone(5000, -60.0, -60), tone(6000, -80.0, -80),
  };
  const SweepSummary s = summarise_sweep({16000, 8000}, tones);
  EXPECT_NEAR(s.ripple_db, 0.15, 1e-9);  // 10 Hz is below the ripple band
  EXPECT_NEAR(s.f3db_hz, 3750.0, 1e-9);
  EXPECT_NEAR(s.image_rej_db, 95.0, 1e-9);
  EXPECT_NEAR(s.alias_rej_db, 60.0, 1e-9);
  EXPECT_NEAR(s.stopband_rej_db, 60.0, 1e-9);
  // A rising pair has no stopband tones.
  const SweepSummary up = summarise_sweep({8000, 16000}, {tone(1000, 0, -90), tone(2000, 0, -70)});
  EXPECT_TRUE(std::isnan(up.alias_rej_db));
  EXPECT_NEAR(up.stopband_rej_db, 70.0, 1e-9);
  EXPECT_TRUE(std::isnan(up.f3db_hz));
}

// The ideal converter is the report's floor, so it must be exact: the tone at
// the output rate where it passes (same samples where the grids meet, the
// re-rounded tone elsewhere), silence where the tone lies above the lower
// Nyquist frequency, and the frame count every converter owes.
TEST(QualityIdeal, ConvertsPeriodicTonesExactly) {
  struct Case {
    int32_t in_rate, out_rate;
    int64_t tone_q;
    bool passes;
  };
  const Case cases[] = {{8000, 16000, kThdToneQuanta, true},
                        {44100, 48000, 2881, true},  // 18006.25 Hz
                        {48000, 44100, 161, true},
                        {48000, 8000, 1601, false}};  // 10006.25 Hz
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in_rate) + " -> " + std::to_string(c.out_rate));
    std::string why;
    auto s = open_stream(ConverterId::kIdeal, c.in_rate, c.out_rate, &why);
    ASSERT_NE(s, nullptr) << why;
    const size_t frames = static_cast<size_t>(c.in_rate) / 2;
    const auto in = make_tone(c.in_rate, c.tone_q, -1.0, frames);
    const RunResult run = run_stream(*s, in, 441);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.out.size(),
              frames * static_cast<size_t>(c.out_rate) / static_cast<size_t>(c.in_rate));
    const auto want = c.passes ? make_tone(c.out_rate, c.tone_q, -1.0, run.out.size())
                               : std::vector<int16_t>(run.out.size(), 0);
    double err2 = 0;
    int worst = 0;
    for (size_t j = 0; j < run.out.size(); ++j) {
      const int d = run.out[j] - want[j];
      err2 += static_cast<double>(d) * d;
      worst = std::max(worst, std::abs(d));
    }
    // Only the input's own rounding error (band-limited) separates the two.
    EXPECT_LE(worst, 2);
    EXPECT_LT(std::sqrt(err2 / static_cast<double>(run.out.size())), 0.6);
    if (c.out_rate == 2 * c.in_rate) {
      for (size_t n = 0; 2 * n < run.out.size(); ++n) {
        ASSERT_LE(std::abs(run.out[2 * n] - in[n]), 1) << n;
      }
    }
  }
}

}  // namespace
}  // namespace quality
