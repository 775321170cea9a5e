// SPDX-License-Identifier: MIT
// mulo_res_hq_bars: measures the MEDIUM and HIGH converters of
// ZIR_Resampler_CreateEx (public calls only) against their quality bars on
// every pair of the fourteen standard rates, beside soxr HQ and speexdsp
// quality 4 and beside an ideal converter that shows the measurement's own
// floor.
//
//   mulo_res_hq_bars --out DIR [--jobs N] [--channels C] [--pairs IN:OUT,...]
//                    [--converters KEY,...] [--coarse] [--block FRAMES]
//
// Keys: high, medium, soxr_hq, speex_q4, ideal. Writes DIR/hq_bars.csv with
// one row per pair and converter:
//   pass_dev_db  largest |gain| in dB of -3 dBFS tones from 20 Hz to the
//                passband edge (0.45 x the lower rate for HIGH, 0.40 for the
//                others)
//   rejection_db smallest distance in dB from a -3 dBFS tone to its loudest
//                spur: falling pairs, tones from the stopband edge (0.55 x
//                output rate for HIGH, 0.60 for the others) to the input
//                Nyquist, every output line counted; rising pairs, tones from
//                20 Hz to the input Nyquist, their images at or above the
//                stopband edge x the input rate and below the output Nyquist
//   thdn_db      THD+N of an undithered -1 dBFS 1006.25 Hz tone, everything
//                but the tone from 20 Hz to 0.45 x the lower rate
// Tones for the rejection carry TPDF dither of +-1 LSB, so that a spur near
// one LSB is neither hidden nor made by the 16-bit rounding of the input.
// With C channels every channel gets the tone (its own dither) and the worst
// channel counts. The ideal converter writes the exact band-limited output at
// the output rate with the same dither and rounding: its figures are the
// floor of the measurement.
//
// With --adjust-ppm X the MEDIUM and HIGH converters run with their ratio
// moved (ZIR_Resampler_SetRatioAdjust) by the nearest multiple of 25 Hz of
// the output rate to X ppm (at least 25 Hz): the output is then measured as
// a stream at that moved rate, where every line of the analysis still falls
// on its bin, and the peers and the ideal converter convert to that rate.
// The rows go to DIR/hq_bars_adjusted.csv with the nominal output rate and
// the adjustment in ppb appended.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis.h"
#include "converters.h"
#include "mulo_res.h"

namespace quality {
namespace {

constexpr int32_t kRates14[] = {8000,  11025, 12000, 16000, 22050, 24000,  32000,
                                44100, 48000, 64000, 88200, 96000, 176400, 192000};
constexpr double kPi = 3.14159265358979323846;

enum class Conv { kHigh, kMedium, kSoxrHq, kSpeex4, kIdeal };
struct ConvInfo {
  Conv id;
  const char* key;
  double pass_edge, stop_edge;
};
constexpr ConvInfo kConvs[] = {{Conv::kHigh, "high", 0.45, 0.55},
                               {Conv::kMedium, "medium", 0.40, 0.60},
                               {Conv::kSoxrHq, "soxr_hq", 0.45, 0.55},
                               {Conv::kSpeex4, "speex_q4", 0.40, 0.60},
                               {Conv::kIdeal, "ideal", 0.45, 0.55}};

struct Options {
  std::string out_dir;
  unsigned jobs = 0;
  int channels = 1;
  bool coarse = false;
  uint32_t block = 2048;
  double adjust_ppm = 0;  // --adjust-ppm
  std::vector<Pair> pairs;
  std::vector<ConvInfo> convs;
};

double amp_of(double dbfs) { return kFullScale * std::pow(10.0, dbfs / 20.0); }

// Tone of tone_q quanta at dbfs, `channels` interleaved copies, each with its
// own TPDF dither when dither is set.
std::vector<int16_t> tone(int32_t rate, int64_t tone_q, double dbfs, size_t frames, int channels,
                          bool dither, uint32_t seed, double gain = 1.0) {
  const double amp = amp_of(dbfs) * gain;
  const int64_t period = rate_quanta(rate);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<int16_t> x(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const int64_t ph = (tone_q * static_cast<int64_t>(i)) % period;
    const double v =
        amp * std::sin(2.0 * kPi * static_cast<double>(ph) / static_cast<double>(period));
    for (int c = 0; c < channels; ++c) {
      const double d = dither ? u(gen) + u(gen) : 0.0;
      const double r = std::nearbyint(v + d);
      x[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, r)));
    }
  }
  return x;
}

// Output of one converter for an input; false with a reason on failure.
bool convert(const ConvInfo& ci, const Pair& p, int channels, uint32_t block,
             const std::vector<int16_t>& in, std::vector<int16_t>* out, std::string* why,
             int32_t create_out = 0, int32_t adjust_ppb = 0) {
  out->clear();
  const size_t frames = in.size() / static_cast<size_t>(channels);
  if (ci.id == Conv::kHigh || ci.id == Conv::kMedium) {
    int32_t err = 0;
    ResamplerHandle h =
        ZIR_Resampler_CreateEx(p.in_rate, create_out != 0 ? create_out : p.out_rate, channels,
                               ci.id == Conv::kHigh ? ZIR_QUALITY_HIGH : ZIR_QUALITY_MEDIUM, &err);
    if (h != nullptr && adjust_ppb != 0 && ZIR_Resampler_SetRatioAdjust(h, adjust_ppb) != 0) {
      ZIR_Resampler_Destroy(h);
      *why = "SetRatioAdjust refused";
      return false;
    }
    if (h == nullptr) {
      *why = "CreateEx refused: " + std::to_string(err);
      return false;
    }
    std::vector<int16_t> buf;
    for (size_t pos = 0; pos < frames;) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, frames - pos));
      const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, n);
      buf.resize(static_cast<size_t>(bound) * static_cast<size_t>(channels));
      const int32_t got =
          ZIR_Resampler_Process(h, in.data() + pos * static_cast<size_t>(channels), n, buf.data());
      if (got < 0 || got > bound) {
        *why = "process failed";
        ZIR_Resampler_Destroy(h);
        return false;
      }
      out->insert(out->end(), buf.begin(), buf.begin() + got * channels);
      pos += n;
    }
    ZIR_Resampler_Destroy(h);
    return true;
  }
  const ConverterId id = ci.id == Conv::kSoxrHq ? ConverterId::kSoxrHigh : ConverterId::kSpeex4;
  std::unique_ptr<Stream> s = open_stream(id, p.in_rate, p.out_rate, why);
  if (!s) {
    return false;
  }
  for (size_t pos = 0; pos < in.size();) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, in.size() - pos));
    if (!s->process(in.data() + pos, n, out, why)) {
      return false;
    }
    pos += n;
  }
  return true;
}

struct Row {
  Pair pair;
  const ConvInfo* conv;
  bool ok = true;
  std::string why;
  double pass_dev_db = 0, pass_worst_hz = 0;
  double rejection_db = NAN, rej_worst_hz = 0;
  double thdn_db = 0;
  int32_t nominal_out = 0;  // with --adjust-ppm: the converter's own output rate
  int32_t adjust_ppb = 0;   // and its adjustment (0 for the peers and the ideal)
};

// Spectra of each channel of an interleaved output after kSkipSeconds.
std::vector<Spectrum> spectra(const std::vector<int16_t>& y, int channels, int32_t out_rate,
                              std::string* why) {
  const size_t n = analysis_frames(out_rate);
  const size_t skip = static_cast<size_t>(kSkipSeconds * out_rate);
  std::vector<Spectrum> r;
  if (y.size() / static_cast<size_t>(channels) < skip + n) {
    *why = "output too short";
    return r;
  }
  std::vector<int16_t> ch(n);
  for (int c = 0; c < channels; ++c) {
    for (size_t i = 0; i < n; ++i) {
      ch[i] = y[(skip + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    }
    r.push_back(power_spectrum(ch.data(), n));
  }
  return r;
}

// Tone quanta: (4m + 1) quanta, i.e. (m + 1/4) x 25 Hz.
int64_t tone_at_or_above(double hz) { return 4 * static_cast<int64_t>(std::ceil(hz / 25.0)) + 1; }
int64_t tone_at_or_below(double hz) {
  return 4 * static_cast<int64_t>(std::floor((hz - kQuantumHz) / 25.0)) + 1;
}

// The output of the ideal converter: the tone where it lies below both
// Nyquist frequencies, nothing else, dithered and rounded like the input.
std::vector<int16_t> ideal_output(const Pair& p, int64_t tq, double dbfs, size_t frames,
                                  int channels, bool dither, uint32_t seed) {
  const bool passes = 2 * tq < rate_quanta(std::min(p.in_rate, p.out_rate));
  return tone(p.out_rate, tq, dbfs, frames, channels, dither, seed, passes ? 1.0 : 0.0);
}

bool run_tone(const Options& o, const Row& r, int64_t tq, double dbfs, bool dither, uint32_t seed,
              std::vector<Spectrum>* sp, std::string* why) {
  const Pair& p = r.pair;
  std::vector<int16_t> out;
  if (r.conv->id == Conv::kIdeal) {
    out = ideal_output(p, tq, dbfs, tone_input_frames(p) * p.out_rate / p.in_rate, o.channels,
                       dither, seed);
  } else {
    const std::vector<int16_t> in =
        tone(p.in_rate, tq, dbfs, tone_input_frames(p), o.channels, dither, seed);
    if (!convert(*r.conv, p, o.channels, o.block, in, &out, why,
                 r.adjust_ppb != 0 ? r.nominal_out : 0, r.adjust_ppb)) {
      return false;
    }
  }
  *sp = spectra(out, o.channels, p.out_rate, why);
  return !sp->empty();
}

void measure(const Options& o, Row* r) {
  const Pair& p = r->pair;
  // With an adjustment the filter's edges stay where the nominal rates put
  // them: the passband ends at the lower of the two output rates' edges and
  // the stopband starts at the higher one's.
  const int32_t nominal = r->nominal_out != 0 ? r->nominal_out : p.out_rate;
  const int32_t low = std::min(p.in_rate, std::min(p.out_rate, nominal));
  const int32_t stop_out = std::max(p.out_rate, nominal);
  const int64_t out_q = rate_quanta(p.out_rate);
  const int64_t in_q = rate_quanta(p.in_rate);
  const double amp = amp_of(kSweepDbfs);
  const int ntones = o.coarse ? 6 : 16;
  std::vector<Spectrum> sp;
  uint32_t seed = static_cast<uint32_t>(p.in_rate * 7 + p.out_rate);
  // Passband.
  std::vector<int64_t> pass;
  const double edge = r->conv->pass_edge * low;
  for (int j = 0; j < ntones; ++j) {
    pass.push_back(tone_at_or_above(20.0 + (edge - 45.0) * j / (ntones - 1)));
  }
  pass.push_back(tone_at_or_below(edge));
  for (int64_t tq : pass) {
    if (!run_tone(o, *r, tq, kSweepDbfs, true, ++seed, &sp, &r->why)) {
      r->ok = false;
      return;
    }
    for (const Spectrum& s : sp) {
      const double g = 20 * std::log10(line_amplitude(s, fold(tq, out_q)) / amp);
      if (std::fabs(g) > r->pass_dev_db) {
        r->pass_dev_db = std::fabs(g);
        r->pass_worst_hz = quanta_hz(tq);
      }
    }
  }
  // Rejection.
  std::vector<int64_t> rej;
  const double stop = r->conv->stop_edge;
  if (p.in_rate > p.out_rate) {
    const double lo = stop * stop_out, hi = 0.5 * p.in_rate - 30.0;
    for (int j = 0; j < ntones && lo < hi; ++j) {
      const double t = static_cast<double>(j) / (ntones - 1);
      rej.push_back(tone_at_or_above(lo + (hi - lo) * t * t));
    }
  } else if (p.in_rate < p.out_rate) {
    const double hi = 0.5 * p.in_rate - 30.0;
    for (int j = 0; j < ntones; ++j) {
      rej.push_back(tone_at_or_above(20.0 + (hi - 20.0) * j / (ntones - 1)));
    }
    for (int j = 0; j < ntones / 2; ++j) {  // images just above the stopband edge
      rej.push_back(tone_at_or_below((1.0 - stop) * p.in_rate - 25.0 * j * j));
    }
  }
  double worst = 1e9;
  for (int64_t tq : rej) {
    if (2 * tq >= in_q ||
        (p.in_rate > p.out_rate && quanta_hz(tq) < stop * static_cast<double>(stop_out))) {
      continue;
    }
    if (!run_tone(o, *r, tq, kSweepDbfs, true, ++seed, &sp, &r->why)) {
      r->ok = false;
      return;
    }
    for (const Spectrum& s : sp) {
      double spur = 0;
      if (p.in_rate > p.out_rate) {
        for (int64_t line : tone_lines(p.in_rate, p.out_rate, tq)) {
          spur = std::max(spur, line_amplitude(s, line));
        }
      } else {
        for (int64_t k = 1; k * in_q - tq < out_q / 2 + 1; ++k) {
          for (int64_t x : {k * in_q - tq, k * in_q + tq}) {
            if (2 * x < out_q && static_cast<double>(x) >= stop * static_cast<double>(in_q)) {
              spur = std::max(spur, line_amplitude(s, x));
            }
          }
        }
      }
      if (spur > 0) {
        const double d = 20 * std::log10(amp / spur);
        if (d < worst) {
          worst = d;
          r->rej_worst_hz = quanta_hz(tq);
        }
      }
    }
  }
  if (worst < 1e9) {
    r->rejection_db = worst;
  }
  // THD+N.
  if (!run_tone(o, *r, kThdToneQuanta, kThdDbfs, false, ++seed, &sp, &r->why)) {
    r->ok = false;
    return;
  }
  r->thdn_db = -1e9;
  for (const Spectrum& s : sp) {
    const double bin_hz = kQuantumHz / kBinsPerQuantum;
    const int64_t k0 = static_cast<int64_t>(std::ceil(kThdLowHz / bin_hz));
    const int64_t k1 = static_cast<int64_t>(std::floor(0.45 * low / bin_hz));
    const int64_t c = kThdToneQuanta * kBinsPerQuantum;
    double fund = 0, rest = 0;
    for (int64_t k = k0; k <= k1 && k < static_cast<int64_t>(s.power.size()); ++k) {
      (std::llabs(k - c) <= kLineHalfWidth ? fund : rest) += s.power[static_cast<size_t>(k)];
    }
    r->thdn_db = std::max(r->thdn_db, 10 * std::log10(rest / fund));
  }
}

bool parse(int argc, char** argv, Options* o) {
  std::vector<std::string> keys = {"high", "medium", "soxr_hq", "speex_q4", "ideal"};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto val = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--out") {
      o->out_dir = val();
    } else if (a == "--jobs") {
      o->jobs = static_cast<unsigned>(std::atoi(val().c_str()));
    } else if (a == "--channels") {
      o->channels = std::atoi(val().c_str());
    } else if (a == "--adjust-ppm") {
      o->adjust_ppm = std::atof(val().c_str());
    } else if (a == "--block") {
      o->block = static_cast<uint32_t>(std::atoi(val().c_str()));
    } else if (a == "--coarse") {
      o->coarse = true;
    } else if (a == "--pairs") {
      std::stringstream ss(val());
      std::string item;
      while (std::getline(ss, item, ',')) {
        int in = 0, out = 0;
        if (std::sscanf(item.c_str(), "%d:%d", &in, &out) != 2) {
          return false;
        }
        o->pairs.push_back({in, out});
      }
    } else if (a == "--converters") {
      keys.clear();
      std::stringstream ss(val());
      std::string item;
      while (std::getline(ss, item, ',')) {
        keys.push_back(item);
      }
    } else {
      return false;
    }
  }
  for (const std::string& k : keys) {
    bool found = false;
    for (const ConvInfo& c : kConvs) {
      if (k == c.key) {
        o->convs.push_back(c);
        found = true;
      }
    }
    if (!found) {
      return false;
    }
  }
  if (o->pairs.empty()) {
    for (int32_t in : kRates14) {
      for (int32_t out : kRates14) {
        o->pairs.push_back({in, out});
      }
    }
  }
  return !o->out_dir.empty() && o->channels >= 1 && o->channels <= 8 && o->block >= 1 &&
         o->block <= 2048;
}

}  // namespace
}  // namespace quality

int main(int argc, char** argv) {
  using namespace quality;
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(
        stderr,
        "usage: mulo_res_hq_bars --out DIR [--jobs N] [--channels C] [--pairs IN:OUT,...]\n"
        "         [--converters high,medium,soxr_hq,speex_q4,ideal] [--coarse] [--block N]\n"
        "         [--adjust-ppm X]\n");
    return 2;
  }
  std::vector<Row> rows;
  for (const Pair& p : o.pairs) {
    for (const ConvInfo& c : o.convs) {
      if (o.channels > 1 && (c.id == Conv::kSoxrHq || c.id == Conv::kSpeex4)) {
        continue;  // the peers' streams are mono
      }
      Row r;
      r.pair = p;
      r.conv = &c;
      if (o.adjust_ppm != 0) {
        // The moved output rate: a multiple of 25 Hz away, at least 25 Hz.
        const int64_t steps =
            std::max<int64_t>(1, std::llround(std::fabs(o.adjust_ppm) * 1e-6 * p.out_rate / 25.0));
        const int32_t delta = static_cast<int32_t>((o.adjust_ppm > 0 ? 25 : -25) * steps);
        r.pair.out_rate = p.out_rate + delta;
        r.nominal_out = p.out_rate;
        if (c.id == Conv::kHigh || c.id == Conv::kMedium) {
          r.adjust_ppb = static_cast<int32_t>(std::llround(1e9 * delta / p.out_rate));
        }
      }
      rows.push_back(r);
    }
  }
  // Point the rows at the lasting copy of each converter's description.
  for (Row& r : rows) {
    for (const ConvInfo& c : o.convs) {
      if (std::strcmp(c.key, r.conv->key) == 0) {
        r.conv = &c;
      }
    }
  }
  std::atomic<size_t> next{0};
  const unsigned jobs = o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < jobs; ++t) {
    pool.emplace_back([&]() {
      for (size_t i; (i = next.fetch_add(1)) < rows.size();) {
        measure(o, &rows[i]);
      }
    });
  }
  for (std::thread& t : pool) {
    t.join();
  }
  std::filesystem::create_directories(o.out_dir);
  const bool adjusted = o.adjust_ppm != 0;
  std::ofstream f(std::filesystem::path(o.out_dir) /
                  (adjusted ? "hq_bars_adjusted.csv" : "hq_bars.csv"));
  f << "in_rate,out_rate,channels,converter,status,pass_dev_db,pass_worst_hz,rejection_db,"
       "rej_worst_hz,thdn_db"
    << (adjusted ? ",nominal_out_rate,adjust_ppb\n" : "\n");
  for (const Row& r : rows) {
    char line[256];
    std::snprintf(line, sizeof line, "%d,%d,%d,%s,%s,%.4f,%.2f,%.2f,%.2f,%.2f\n", r.pair.in_rate,
                  r.pair.out_rate, o.channels, r.conv->key, r.ok ? "ok" : r.why.c_str(),
                  r.pass_dev_db, r.pass_worst_hz, r.rejection_db, r.rej_worst_hz, r.thdn_db);
    std::string text = line;
    if (adjusted) {
      text.pop_back();
      text += "," + std::to_string(r.nominal_out) + "," + std::to_string(r.adjust_ppb) + "\n";
    }
    f << text;
  }
  return f ? 0 : 1;
}
