// SPDX-License-Identifier: MIT
// The period-to-period queue on its own: every call turns exactly one input
// period into exactly one output period, the output is the library's stream
// after the reported delay, and the FIFO stays within its bound.
#include "period_queue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "library_stream.h"

namespace {

constexpr int32_t kInRates[] = {8000,  11025, 12000, 16000, 22050,
                                24000, 32000, 44100, 48000, 64000};
constexpr int32_t kOutRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

struct Lcg {
  uint32_t s;
  int16_t next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<int16_t>(s >> 16);
  }
};

// The library's stream for an endless input, fed in blocks every converter takes.
class Reference {
 public:
  Reference(int32_t in, int32_t out, int32_t ch, int32_t quality)
      : ch_(static_cast<size_t>(ch)), h_(mulo_test_create(quality, in, out, ch)) {
    buf_.resize(static_cast<size_t>(ZIR_Resampler_GetMaxOutputNum(h_, kBlock)) * ch_);
  }
  ~Reference() { ZIR_Resampler_Destroy(h_); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  bool ok() const { return h_ != nullptr; }
  void adjust(int32_t ppb) { EXPECT_EQ(ZIR_Resampler_SetRatioAdjust(h_, ppb), 0); }
  // Appends input; whole blocks are converted.
  void push(const int16_t* x, size_t frames) {
    pending_.insert(pending_.end(), x, x + frames * ch_);
    size_t pos = 0;
    while (pending_.size() - pos >= kBlock * ch_) {
      const int32_t n = ZIR_Resampler_Process(h_, pending_.data() + pos, kBlock, buf_.data());
      out_.insert(out_.end(), buf_.begin(), buf_.begin() + static_cast<size_t>(n) * ch_);
      pos += kBlock * ch_;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
  }
  size_t available() const { return out_.size() / ch_; }
  // Removes and returns the first `frames` frames.
  std::vector<int16_t> take(size_t frames) {
    std::vector<int16_t> r(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(frames * ch_));
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(frames * ch_));
    return r;
  }

 private:
  static constexpr uint32_t kBlock = 2040;
  size_t ch_;
  ResamplerHandle h_;
  std::vector<int16_t> pending_, out_, buf_;
};

struct Queue {
  mulo_pq q{};
  int err = 0;
  char why[240] = {};
  explicit Queue(const mulo_pq_params& p) { err = mulo_pq_open(&q, &p, why, sizeof(why)); }
  ~Queue() { mulo_pq_close(&q); }
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;
};

std::string describe(const mulo_pq_params& p) {
  return std::to_string(p.in_rate) + "->" + std::to_string(p.out_rate) + " ch" +
         std::to_string(p.channels) + " periods " + std::to_string(p.in_period) + "->" +
         std::to_string(p.out_period);
}

// Compares two streams as they grow: what both hold is compared and dropped.
class StreamMatch {
 public:
  explicit StreamMatch(size_t ch) : ch_(ch) {}
  void add_got(const int16_t* x, size_t frames) { got_.insert(got_.end(), x, x + frames * ch_); }
  void add_want(const std::vector<int16_t>& x) { want_.insert(want_.end(), x.begin(), x.end()); }
  // False at the first differing sample.
  bool compare() {
    const size_t n = std::min(got_.size(), want_.size());
    for (size_t i = 0; i < n; ++i) {
      if (got_[i] != want_[i]) {
        first_diff_ = matched_ + i / ch_;
        return false;
      }
    }
    got_.erase(got_.begin(), got_.begin() + static_cast<std::ptrdiff_t>(n));
    want_.erase(want_.begin(), want_.begin() + static_cast<std::ptrdiff_t>(n));
    matched_ += n / ch_;
    return true;
  }
  size_t matched() const { return matched_; }
  size_t first_diff() const { return first_diff_; }

 private:
  size_t ch_;
  size_t matched_ = 0, first_diff_ = 0;
  std::vector<int16_t> got_, want_;
};

// Runs `periods` calls and checks the output against the library's stream
// after q.delay frames of silence; returns the number of frames compared.
size_t run_exact(const mulo_pq_params& p, size_t periods, uint32_t seed) {
  Queue queue(p);
  EXPECT_EQ(queue.err, 0) << describe(p) << ": " << queue.why;
  if (queue.err != 0) {
    return 0;
  }
  mulo_pq& q = queue.q;
  Reference ref(q.conv_in_rate, q.conv_out_rate, p.channels, p.quality);
  if (q.adjust_ppb != 0) {
    ref.adjust(q.adjust_ppb);
  }
  const size_t ch = static_cast<size_t>(p.channels);
  std::vector<int16_t> in(p.in_period * ch), out(p.out_period * ch);
  StreamMatch match(ch);
  match.add_want(std::vector<int16_t>(static_cast<size_t>(q.delay) * ch, 0));
  Lcg lcg{seed};
  for (size_t k = 0; k < periods; ++k) {
    for (auto& v : in) v = lcg.next();
    mulo_pq_convert(&q, out.data(), p.out_period, in.data(), p.in_period);
    if (q.level > q.high) {
      ADD_FAILURE() << describe(p) << ": FIFO holds " << q.level << " frames after call " << k;
      return match.matched();
    }
    match.add_got(out.data(), p.out_period);
    ref.push(in.data(), p.in_period);
    match.add_want(ref.take(ref.available()));
    if (!match.compare()) {
      ADD_FAILURE() << describe(p) << ": frame " << match.first_diff()
                    << " differs from the library's stream (delay " << q.delay << ")";
      return match.matched();
    }
  }
  EXPECT_EQ(q.repeated, 0u) << describe(p);
  EXPECT_EQ(q.dropped, 0u) << describe(p);
  EXPECT_EQ(q.calls, periods);
  // All but the last reference block's worth has been compared.
  EXPECT_GE(match.matched() + 2 * 2048 * static_cast<size_t>(p.out_rate) / p.in_rate + q.delay + 2,
            periods * p.out_period)
      << describe(p);
  return match.matched();
}

}  // namespace

TEST(PeriodQueue, ExactPeriodsGiveTheLibraryStreamForEveryDefaultPair) {
  for (int32_t ch = 1; ch <= 2; ++ch) {
    for (int32_t in : kInRates) {
      for (int32_t out : kOutRates) {
        const int32_t g = std::gcd(in, out);
        // The shortest exact period pair that spans ~20 ms, and an odd multiple of it.
        const uint32_t base_in = static_cast<uint32_t>(in / g);
        const uint32_t base_out = static_cast<uint32_t>(out / g);
        const uint32_t k = std::max(1u, static_cast<uint32_t>(in / 50) / base_in);
        for (uint32_t mult : {k, 2 * k + 1}) {
          mulo_pq_params p{in, out, ch, MULO_PQ_DEFAULT, base_in * mult, base_out * mult};
          // Enough calls to pass several reference blocks.
          const size_t periods = 6 * 2048 / p.in_period + 8;
          run_exact(p, periods, static_cast<uint32_t>(in + out + ch));
        }
      }
    }
  }
}

// The quality levels: 1 to 8 channels, rates up to 192 kHz, any block length.
TEST(PeriodQueue, ExactPeriodsGiveTheLibraryStreamForHighAndMedium) {
  const int32_t pairs[][2] = {{44100, 48000}, {48000, 44100}, {16000, 48000},  {48000, 16000},
                              {8000, 44100},  {96000, 48000}, {192000, 44100}, {11025, 8000}};
  for (int32_t quality : {MULO_PQ_MEDIUM, MULO_PQ_HIGH}) {
    for (int32_t ch : {1, 2, 6, 8}) {
      for (const auto& pair : pairs) {
        const int32_t g = std::gcd(pair[0], pair[1]);
        const uint32_t base_in = static_cast<uint32_t>(pair[0] / g);
        const uint32_t base_out = static_cast<uint32_t>(pair[1] / g);
        const uint32_t k = std::max(1u, static_cast<uint32_t>(pair[0] / 100) / base_in);
        mulo_pq_params p{pair[0], pair[1], ch, quality, base_in * k, base_out * k};
        run_exact(p, 4 * 2048 / p.in_period + 6, static_cast<uint32_t>(ch + quality));
      }
    }
  }
}

// An hour (ten minutes under AddressSanitizer) of 10 ms periods of 16000 ->
// 48000 Hz stereo, 161 -> 483 frames: the stereo converter takes even
// blocks, so the carry alternates between 0 and 1 frame. The input repeats
// one 161-frame block, so the output repeats every two calls once the filter
// has settled: a frame gained or lost anywhere in the hour would break that
// from there on. The first calls are the library's stream, the FIFO never
// holds more than delay + 1 frames and no frame is slipped.
TEST(PeriodQueue, AnHourOfPeriodsStaysOnTheLibraryStream) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "one thread: nothing for ThreadSanitizer to find in an hour of it";
#endif
#if defined(__SANITIZE_ADDRESS__)
  const size_t seconds = 600;  // the same calls over and over: ten minutes show them all
#else
  const size_t seconds = 3600;
#endif
  const mulo_pq_params p{16000, 48000, 2, MULO_PQ_DEFAULT, 161, 483};
  run_exact(p, 200, 7);  // the start, against the library's stream
  Queue queue(p);
  ASSERT_EQ(queue.err, 0) << queue.why;
  mulo_pq& q = queue.q;
  std::vector<int16_t> in(p.in_period * 2);
  Lcg lcg{3};
  for (auto& v : in) v = lcg.next();
  const size_t out_samples = p.out_period * 2;
  std::vector<int16_t> out(3 * out_samples);  // calls k-2, k-1, k in rotation
  const size_t periods = seconds * 100;
  for (size_t k = 0; k < periods; ++k) {
    int16_t* cur = out.data() + (k % 3) * out_samples;
    mulo_pq_convert(&q, cur, p.out_period, in.data(), p.in_period);
    ASSERT_LE(q.level, q.high) << "call " << k;
    if (k >= 10) {
      const int16_t* two_back = out.data() + ((k + 1) % 3) * out_samples;
      ASSERT_TRUE(std::equal(cur, cur + out_samples, two_back)) << "call " << k;
    }
  }
  EXPECT_EQ(q.calls, periods);
  EXPECT_EQ(q.repeated, 0u);
  EXPECT_EQ(q.dropped, 0u);
}

// Periods off the rate ratio by a fraction of a frame: the FIFO stays within
// its bound by slipping single frames, as many as the offset requires.
TEST(PeriodQueue, PeriodsOffTheRateRatioSlipSingleFrames) {
  struct Case {
    int32_t in, out, ch;
    uint32_t in_period, out_period;
    bool repeats;  // device period longer than the rate ratio gives
  };
  const Case cases[] = {
      {44100, 48000, 1, 1001, 1089, false}, {44100, 48000, 1, 1001, 1090, true},
      {44100, 48000, 2, 5512, 6000, true},  {48000, 44100, 2, 6000, 5512, false},
      {16000, 48000, 1, 333, 1000, true},   {22050, 48000, 1, 999, 2174, false},
  };
  for (const Case& c : cases) {
    const mulo_pq_params p{c.in, c.out, c.ch, MULO_PQ_DEFAULT, c.in_period, c.out_period};
    Queue queue(p);
    ASSERT_EQ(queue.err, 0) << describe(p) << ": " << queue.why;
    mulo_pq& q = queue.q;
    const size_t ch = static_cast<size_t>(c.ch);
    std::vector<int16_t> in(p.in_period * ch, 1000), out(p.out_period * ch);
    const size_t periods = 1000000 / p.out_period + 200;  // about 10^6 frames
    for (size_t k = 0; k < periods; ++k) {
      mulo_pq_convert(&q, out.data(), p.out_period, in.data(), p.in_period);
      ASSERT_LE(q.level, q.high) << describe(p) << " call " << k;
    }
    // Each call is off by out_period - in_period * out / in frames.
    const double per_call =
        static_cast<double>(p.out_period) - static_cast<double>(p.in_period) * c.out / c.in;
    const double slips = per_call * static_cast<double>(periods);
    if (c.repeats) {
      EXPECT_EQ(q.dropped, 0u) << describe(p);
      EXPECT_NEAR(static_cast<double>(q.repeated), slips, q.high + 2.0) << describe(p);
    } else {
      EXPECT_EQ(q.repeated, 0u) << describe(p);
      EXPECT_NEAR(static_cast<double>(q.dropped), -slips, q.high + 2.0) << describe(p);
    }
    const double ppb = per_call / (static_cast<double>(p.in_period) * c.out / c.in) * 1e9;
    EXPECT_NEAR(static_cast<double>(mulo_pq_period_error_ppb(&q)), ppb, 1.0) << describe(p);
  }
}

// The quality levels convert at the period ratio itself when it has few
// enough phases: no slip, the library's stream for that pair.
TEST(PeriodQueue, QualityLevelsConvertAtThePeriodRatio) {
  struct Case {
    mulo_pq_params p;
    int32_t conv_in, conv_out;  // the pair converted; the nominal one when refused
  };
  const Case cases[] = {
      {{44100, 48000, 2, MULO_PQ_HIGH, 5512, 6000}, 44096, 48000},
      {{44100, 48000, 6, MULO_PQ_MEDIUM, 1001, 1089}, 44044, 47916},
      {{48000, 16000, 1, MULO_PQ_HIGH, 6000, 1999}, 48000, 15992},
      {{44100, 48000, 1, MULO_PQ_HIGH, 5521, 6007}, 44100, 48000},  // 6007 phases: refused
  };
  for (const Case& c : cases) {
    Queue probe(c.p);
    ASSERT_EQ(probe.err, 0) << describe(c.p) << ": " << probe.why;
    EXPECT_EQ(probe.q.conv_in_rate, c.conv_in) << describe(c.p);
    EXPECT_EQ(probe.q.conv_out_rate, c.conv_out) << describe(c.p);
    if (c.conv_in != c.p.in_rate) {
      run_exact(c.p, 4 * 2048 / c.p.in_period + 6, 17);
    }
  }
}

// Where the period ratio has too many phases, the quality levels convert the
// nominal pair with its ratio moved by the period error: no slip over about
// 10^6 frames, the stream of a library converter given the same adjustment,
// and prepare (reset) keeps the adjustment.
TEST(PeriodQueue, QualityLevelsFollowATooFinePeriodRatioByAdjustment) {
  const mulo_pq_params cases[] = {
      {44100, 48000, 1, MULO_PQ_HIGH, 5521, 6007},
      {48000, 44100, 2, MULO_PQ_MEDIUM, 6007, 5521},
  };
  for (const mulo_pq_params& p : cases) {
    Queue probe(p);
    ASSERT_EQ(probe.err, 0) << describe(p) << ": " << probe.why;
    EXPECT_EQ(probe.q.conv_in_rate, p.in_rate) << describe(p);
    EXPECT_EQ(probe.q.adjust_ppb, mulo_pq_period_error_ppb(&probe.q)) << describe(p);
    EXPECT_NE(probe.q.adjust_ppb, 0) << describe(p);
    run_exact(p, 1000000 / p.out_period + 4, 23);
    mulo_pq_reset(&probe.q);
    ZirResamplerInfo info{};
    info.struct_size = sizeof info;
    ASSERT_EQ(ZIR_Resampler_GetInfo(probe.q.conv, &info), 0);
    EXPECT_EQ(info.adjust_ppb, probe.q.adjust_ppb) << describe(p);
  }
}

TEST(PeriodQueue, ResetGivesAFreshQueue) {
  const mulo_pq_params p{44100, 48000, 2, MULO_PQ_DEFAULT, 1323, 1440};
  Queue used(p), fresh(p);
  ASSERT_EQ(used.err, 0);
  ASSERT_EQ(fresh.err, 0);
  std::vector<int16_t> in(p.in_period * 2), a(p.out_period * 2), b(p.out_period * 2);
  Lcg lcg{5};
  for (int k = 0; k < 7; ++k) {
    for (auto& v : in) v = lcg.next();
    mulo_pq_convert(&used.q, a.data(), p.out_period, in.data(), p.in_period - 5);  // leaves a carry
  }
  mulo_pq_reset(&used.q);
  for (int k = 0; k < 5; ++k) {
    for (auto& v : in) v = lcg.next();
    mulo_pq_convert(&used.q, a.data(), p.out_period, in.data(), p.in_period);
    mulo_pq_convert(&fresh.q, b.data(), p.out_period, in.data(), p.in_period);
    ASSERT_EQ(a, b) << "call " << k << " after reset";
  }
}

TEST(PeriodQueue, FrameCountsMapPeriodOntoPeriod) {
  const mulo_pq_params p{44100, 48000, 1, MULO_PQ_DEFAULT, 5512, 6000};
  Queue queue(p);
  ASSERT_EQ(queue.err, 0);
  EXPECT_EQ(mulo_pq_output_frames(&queue.q, 5512), 6000u);
  EXPECT_EQ(mulo_pq_input_frames(&queue.q, 6000), 5512u);
  EXPECT_EQ(mulo_pq_output_frames(&queue.q, 3 * 5512), 18000u);
  EXPECT_EQ(mulo_pq_input_frames(&queue.q, 0), 0u);
  EXPECT_EQ(mulo_pq_output_frames(&queue.q, 1), 1u);
  EXPECT_EQ(mulo_pq_input_frames(&queue.q, 2999), 2755u);  // 2999 * 5512 / 6000 = 2755.1
}

TEST(PeriodQueue, RefusesWhatTheQualityDoesNotConvert) {
  struct Case {
    mulo_pq_params p;
    const char* why;
  };
  const Case cases[] = {
      {{44100, 48000, 6, MULO_PQ_DEFAULT, 441, 480}, "do not convert 44100 Hz to 48000 Hz with 6"},
      {{96000, 48000, 1, MULO_PQ_DEFAULT, 960, 480}, "do not convert 96000 Hz to 48000 Hz"},
      {{44100, 64000, 1, MULO_PQ_DEFAULT, 441, 640}, "do not convert 44100 Hz to 64000 Hz"},
      // The default routes take mono and stereo; the quality levels 1 to 8 channels.
      {{44100, 48000, 0, MULO_PQ_DEFAULT, 441, 480}, "0 channels: the default routes take 1 or 2"},
      {{44100, 48000, 9, MULO_PQ_DEFAULT, 441, 480}, "9 channels: the default routes take 1 or 2"},
      {{44100, 48000, 0, MULO_PQ_MEDIUM, 441, 480}, "0 channels: the converters take 1 to 8"},
      {{44100, 48000, 9, MULO_PQ_HIGH, 441, 480}, "9 channels: the converters take 1 to 8"},
      {{44100, 48000, 1, MULO_PQ_DEFAULT, 0, 480}, "not a stream"},
  };
  for (const Case& c : cases) {
    Queue queue(c.p);
    EXPECT_EQ(queue.err, -EINVAL) << describe(c.p);
    EXPECT_NE(std::string(queue.why).find(c.why), std::string::npos)
        << describe(c.p) << ": " << queue.why;
    EXPECT_EQ(queue.q.conv, nullptr);
  }
}
