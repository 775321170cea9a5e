// SPDX-License-Identifier: MIT
#include "analysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>

namespace quality {

namespace {

// Generates test signals for a sample-rate converter, runs them through a Stream and turns the
// 16-bit output into level, distortion and latency figures. Frequencies are counted in whole
// quanta, so a tone and its images and aliases land on exact FFT bins. Sweep tones are measured
// one by one in measure_tone and condensed by summarise_sweep, while pulses serve measure_latency.
// The spectra share a mutex-guarded cache of plans and windows.
constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr int32_t kExtraInRate = 64000;

double amplitude_of(double dbfs) { return kFullScale * std::pow(10.0, dbfs / 20.0); }

double db(double ratio) { return 20.0 * std::log10(ratio); }

// One FFT size: its plan, window and window energy. Plans are made once under
// a lock (the planner is not thread-safe) and executed on per-call buffers.
struct FftSize {
  fftw_plan plan = nullptr;
  std::vector<double> window;
  double window_energy = 0;
  FftSize() = default;
  FftSize(const FftSize&) = delete;
  FftSize& operator=(const FftSize&) = delete;
  ~FftSize() { fftw_destroy_plan(plan); }
};

// Plans live until the process ends; then FFTW's own planner data goes too.
struct FftCache {
  std::map<size_t, std::unique_ptr<FftSize>> sizes;
  FftCache() = default;
  FftCache(const FftCache&) = delete;
  FftCache& operator=(const FftCache&) = delete;
  ~FftCache() {
    // Members are destroyed only after this body has run, so the plans are cleared here first;
    // otherwise they would be destroyed after fftw_cleanup.
    sizes.clear();
    fftw_cleanup();
  }
};

// Guards the cache and the planner calls, including plan destruction in ideal_period. Transforms
// run outside it, so threads can execute them in parallel.
std::mutex g_fft_mutex;
FftCache g_fft_cache;

// Builds a size on first use. The returned reference outlives the lock because the entry sits on
// the heap and stays in the map until exit.
const FftSize& fft_size(size_t n) {
  std::lock_guard<std::mutex> lock(g_fft_mutex);
  auto& g_fft_sizes = g_fft_cache.sizes;
  auto it = g_fft_sizes.find(n);
  if (it != g_fft_sizes.end()) {
    return *it->second;
  }
  auto f = std::make_unique<FftSize>();
  double* in = fftw_alloc_real(n);
  fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
  f->plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
  // The plan outlives these buffers, which only showed the planner their alignment. power_spectrum
  // executes it on other arrays that must be aligned alike, hence fftw_alloc_* there too.
  fftw_free(in);
  fftw_free(out);
  // Periodic 7-term Blackman-Harris: a line on a bin spreads over exactly
  // +-6 bins, and side lobes are below -180 dB.
  static constexpr double a[] = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                                 0.06592544638803, 0.01081174209837, 0.00077658482522,
                                 0.00001388721735};
  f->window.resize(n);
  for (size_t i = 0; i < n; ++i) {
    double w = 0;
    for (int k = 0; k < 7; ++k) {
      const double sign = (k % 2 == 0) ? 1.0 : -1.0;
      w += sign * a[k] * std::cos(2.0 * kPi * k * static_cast<double>(i) / static_cast<double>(n));
    }
    f->window[i] = w;
    f->window_energy += w * w;
  }
  auto& ref = *f;
  g_fft_sizes.emplace(n, std::move(f));
  return ref;
}

int32_t gcd32(int32_t a, int32_t b) {
  while (b != 0) {
    const int32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

}  // namespace

std::vector<Pair> accepted_pairs() {
  std::vector<Pair> pairs;
  std::vector<int32_t> ins(std::begin(kRates), std::end(kRates));
  ins.push_back(kExtraInRate);
  for (int32_t in : ins) {
    for (int32_t out : kRates) {
      pairs.push_back({in, out});
    }
  }
  return pairs;
}

// This length makes one quantum exactly kBinsPerQuantum bins wide, which line_amplitude relies on
// to find a line's bin.
size_t analysis_frames(int32_t out_rate) {
  return static_cast<size_t>(rate_quanta(out_rate) * kBinsPerQuantum);
}

std::vector<int16_t> make_tone(int32_t rate, int64_t tone_q, double dbfs, size_t frames) {
  const double amp = amplitude_of(dbfs);
  const int64_t period = rate_quanta(rate);
  std::vector<int16_t> x(frames);
  for (size_t i = 0; i < frames; ++i) {
    // Reducing the phase in integers keeps the sine's argument below one turn, so the signal
    // repeats exactly. With tone_q = 5 and period = 16, frame 4 gives 20 % 16 = 4, a quarter turn.
    const int64_t ph = (tone_q * static_cast<int64_t>(i)) % period;
    const double v =
        amp * std::sin(2.0 * kPi * static_cast<double>(ph) / static_cast<double>(period));
    x[i] = static_cast<int16_t>(std::lround(v));
  }
  return x;
}

PulseSignal make_pulses(int32_t in_rate, int32_t lower_rate) {
  PulseSignal p;
  const double amp = amplitude_of(kSweepDbfs);
  const double sigma = 8.0 / lower_rate * in_rate;  // input frames
  const size_t frames =
      static_cast<size_t>(in_rate) * 5 / 4 + static_cast<size_t>(kMarginSeconds * in_rate);
  std::vector<double> x(frames, 0.0);
  for (int k = 0; k < 4; ++k) {
    // Pulses sit a quarter second apart, clear of measure_latency's window of 0.1 s to each side.
    // The added k / 4 varies their position between frames: at 48000 the centres are 12000,
    // 24000.25, 36000.5 and 48000.75.
    const double c = (k + 1) * in_rate / 4.0 + k / 4.0;
    p.centres.push_back(c);
    const double reach = 12.0 * sigma;
    const size_t lo = static_cast<size_t>(std::max(0.0, c - reach));
    const size_t hi = std::min(frames, static_cast<size_t>(c + reach) + 1);
    for (size_t i = lo; i < hi; ++i) {
      const double t = (static_cast<double>(i) - c) / sigma;
      x[i] += amp * std::exp(-0.5 * t * t);
    }
  }
  p.samples.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    p.samples[i] = static_cast<int16_t>(std::lround(x[i]));
  }
  return p;
}

// Records the total input and output frames after each block, which measure_latency needs. block
// must be at least 1 for pos to advance. A failed process call returns early, without setting ok.
RunResult run_stream(Stream& stream, const std::vector<int16_t>& in, uint32_t block) {
  RunResult r;
  size_t pos = 0;
  while (pos < in.size()) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, in.size() - pos));
    if (!stream.process(in.data() + pos, n, &r.out, &r.error)) {
      return r;
    }
    pos += n;
    r.counts.emplace_back(pos, r.out.size());
  }
  r.ok = true;
  return r;
}

// Resamples one full period through its spectrum, which treats the input as repeating endlessly
// and so has no edge effects. period must hold rate_quanta(in_rate) samples.
std::vector<int16_t> ideal_period(int32_t in_rate, int32_t out_rate, const int16_t* period) {
  const size_t n_in = static_cast<size_t>(rate_quanta(in_rate));
  const size_t n_out = static_cast<size_t>(rate_quanta(out_rate));
  // Bin k of either period is k quanta; keep those below the lower Nyquist.
  const size_t keep = static_cast<size_t>(rate_quanta(std::min(in_rate, out_rate)) / 2);
  double* x = fftw_alloc_real(n_in);
  fftw_complex* spec_in = fftw_alloc_complex(n_in / 2 + 1);
  fftw_complex* spec_out = fftw_alloc_complex(n_out / 2 + 1);
  double* y = fftw_alloc_real(n_out);
  fftw_plan forward = nullptr;
  fftw_plan inverse = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_fft_mutex);
    forward = fftw_plan_dft_r2c_1d(static_cast<int>(n_in), x, spec_in, FFTW_ESTIMATE);
    inverse = fftw_plan_dft_c2r_1d(static_cast<int>(n_out), spec_out, y, FFTW_ESTIMATE);
  }
  for (size_t i = 0; i < n_in; ++i) {
    x[i] = period[i];
  }
  fftw_execute(forward);
  for (size_t k = 0; k <= n_out / 2; ++k) {
    const bool kept = k < keep;
    // FFTW leaves both transforms unscaled, and dividing by n_in alone restores the amplitude: a
    // constant 100 becomes 100 * n_in in bin 0, then 100 here, and the inverse yields 100 per
    // frame.
    spec_out[k][0] = kept ? spec_in[k][0] / static_cast<double>(n_in) : 0.0;
    spec_out[k][1] = kept ? spec_in[k][1] / static_cast<double>(n_in) : 0.0;
  }
  fftw_execute(inverse);
  std::vector<int16_t> out(n_out);
  for (size_t i = 0; i < n_out; ++i) {
    // Cutting the band can overshoot the input's peaks, so the value is clamped before it is
    // narrowed to 16 bits.
    out[i] = static_cast<int16_t>(std::clamp(std::nearbyint(y[i]), -32768.0, 32767.0));
  }
  {
    std::lock_guard<std::mutex> lock(g_fft_mutex);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
  }
  fftw_free(x);
  fftw_free(spec_in);
  fftw_free(spec_out);
  fftw_free(y);
  return out;
}

Spectrum power_spectrum(const int16_t* y, size_t n) {
  const FftSize& f = fft_size(n);
  double* in = fftw_alloc_real(n);
  fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
  for (size_t i = 0; i < n; ++i) {
    in[i] = f.window[i] * static_cast<double>(y[i]);
  }
  fftw_execute_dft_r2c(f.plan, in, out);
  Spectrum s;
  s.n = n;
  s.window_energy = f.window_energy;
  s.power.resize(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) {
    s.power[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
  }
  fftw_free(in);
  fftw_free(out);
  return s;
}

double level_db(double amplitude, double reference) {
  // Written as a negation so that NaN lands on the floor too, along with zero and negative
  // amplitudes.
  if (!(amplitude > 0)) {
    return kFloorDb;
  }
  return std::max(kFloorDb, db(amplitude / reference));
}

double line_amplitude(const Spectrum& s, int64_t line_q) {
  const int64_t centre = line_q * kBinsPerQuantum;
  const int64_t last = static_cast<int64_t>(s.power.size()) - 1;
  double e = 0;
  for (int64_t k = centre - kLineHalfWidth; k <= centre + kLineHalfWidth; ++k) {
    if (k >= 0 && k <= last) {
      e += s.power[static_cast<size_t>(k)];
    }
  }
  // A line a*cos(...) on a bin carries (a N / 2)^2 * sum(w^2) / N in its bins.
  return 2.0 * std::sqrt(e / (static_cast<double>(s.n) * s.window_energy));
}

// Maps a frequency to where it appears after sampling, within 0 to out_q / 2. With out_q = 16, 13
// folds to 3; -3 becomes 13 first, as % keeps the sign, then also 3.
int64_t fold(int64_t q, int64_t out_q) {
  int64_t r = q % out_q;
  if (r < 0) {
    r += out_q;
  }
  return (2 * r > out_q) ? out_q - r : r;
}

// Lists the output frequencies where the tone or its images can appear. With out_q = 12, g_q = 4
// and tone_q = 1, the plus side gives 1, 5 and 9, which folds to 3; the minus side repeats these,
// so duplicates are removed.
std::vector<int64_t> tone_lines(int32_t in_rate, int32_t out_rate, int64_t tone_q) {
  const int64_t out_q = rate_quanta(out_rate);
  const int64_t g_q = rate_quanta(gcd32(in_rate, out_rate));
  std::vector<int64_t> lines;
  // k*fi mod fo runs through the multiples of gcd(fi, fo).
  for (int64_t j = 0; j < out_q / g_q; ++j) {
    lines.push_back(fold(tone_q + j * g_q, out_q));
    lines.push_back(fold(-tone_q + j * g_q, out_q));
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

std::vector<int64_t> sweep_tones(const Pair& pair, bool coarse) {
  const int32_t lower = std::min(pair.in_rate, pair.out_rate);
  const int64_t steps = pair.in_rate / 50;  // 25 Hz steps below fi/2
  const int64_t base = coarse ? 40 : 160;
  const int64_t dense = coarse ? 24 : 96;
  const int64_t stride = std::max<int64_t>(1, (steps + base / 2) / base);
  const double lo = 0.35 * lower;
  const double hi = 0.65 * lower;
  const int64_t dense_steps = static_cast<int64_t>((hi - lo) / 25.0);
  const int64_t dense_stride = std::max<int64_t>(1, (dense_steps + dense - 1) / dense);
  std::vector<int64_t> tones;
  int64_t nearest_1k = 0;
  for (int64_t m = 0; m < steps; ++m) {
    // The offset of one quantum keeps tones off DC. m = 40 gives q = 161, or 1006.25 Hz, the
    // closest to 1 kHz.
    const int64_t q = 4 * m + 1;
    const double f = quanta_hz(q);
    if (std::fabs(f - 1000.0) < std::fabs(quanta_hz(nearest_1k) - 1000.0)) {
      nearest_1k = q;
    }
    const bool in_dense = f >= lo && f <= hi;
    if (m % stride == 0 || (in_dense && m % dense_stride == 0)) {
      tones.push_back(q);
    }
  }
  // summarise_sweep takes the tone nearest 1 kHz as its level reference, so it is added even when
  // both strides miss it.
  if (std::find(tones.begin(), tones.end(), nearest_1k) == tones.end()) {
    tones.push_back(nearest_1k);
    std::sort(tones.begin(), tones.end());
  }
  return tones;
}

// Works back from the output that measure_tone needs, the skipped start plus one analysis length.
// The margin covers frames the stream still holds back when the input ends.
size_t tone_input_frames(const Pair& pair) {
  const double out_needed =
      kSkipSeconds * pair.out_rate + static_cast<double>(analysis_frames(pair.out_rate));
  const double in_frames =
      out_needed * pair.in_rate / pair.out_rate + kMarginSeconds * pair.in_rate;
  return static_cast<size_t>(std::ceil(in_frames));
}

bool measure_tone(const Pair& pair, int64_t tone_q, const std::vector<int16_t>& out, ToneMeasure* m,
                  std::string* error) {
  const size_t n = analysis_frames(pair.out_rate);
  const size_t skip = static_cast<size_t>(kSkipSeconds * pair.out_rate);
  if (out.size() < skip + n) {
    *error = "output too short: " + std::to_string(out.size()) + " frames";
    return false;
  }
  const Spectrum s = power_spectrum(out.data() + skip, n);
  const double amp = amplitude_of(kSweepDbfs);
  const int64_t out_q = rate_quanta(pair.out_rate);
  const int64_t in_q = rate_quanta(pair.in_rate);
  const int64_t main_q = fold(tone_q, out_q);
  // A tone at or above the output's Nyquist frequency is not wanted there, so its folded line
  // counts as a spur below: 10 kHz into 16000 folds to 6 kHz.
  const bool wanted = 2 * tone_q < out_q;
  *m = ToneMeasure{};
  m->tone_hz = quanta_hz(tone_q);
  m->main_db = level_db(line_amplitude(s, main_q), amp);
  for (int64_t line : tone_lines(pair.in_rate, pair.out_rate, tone_q)) {
    if (wanted && line == main_q) {
      continue;
    }
    const double level = level_db(line_amplitude(s, line), amp);
    if (!m->has_spur_lines || level > m->spur_db) {
      m->has_spur_lines = true;
      m->spur_db = level;
      m->spur_hz = quanta_hz(line);
    }
  }
  if (pair.out_rate > pair.in_rate) {
    // Images lie on both sides of each multiple of the input rate. For 8000 to 16000 and a 1 kHz
    // tone, 7 kHz is kept and 9 kHz dropped, being above the output's Nyquist frequency.
    for (int64_t k = 1; k * in_q - tone_q < out_q / 2 + 1; ++k) {
      for (int64_t x : {k * in_q - tone_q, k * in_q + tone_q}) {
        if (2 * x < out_q) {
          m->images.emplace_back(quanta_hz(x), level_db(line_amplitude(s, x), amp));
        }
      }
    }
  }
  return true;
}

bool measure_thdn(int32_t out_rate, const std::vector<int16_t>& out, size_t skip, ThdMeasure* m,
                  std::string* error) {
  const size_t n = analysis_frames(out_rate);
  if (out.size() < skip + n) {
    *error = "output too short: " + std::to_string(out.size()) + " frames";
    return false;
  }
  const Spectrum s = power_spectrum(out.data() + skip, n);
  const int64_t centre = kThdToneQuanta * kBinsPerQuantum;
  const double bin_hz = kQuantumHz / kBinsPerQuantum;
  const size_t low = static_cast<size_t>(std::ceil(kThdLowHz / bin_hz));
  double fund = 0;
  double rest = 0;
  // Bins 1..n/2-1 stand for both signs of frequency; the Nyquist bin is left out.
  for (size_t k = low; k < n / 2; ++k) {
    const int64_t d = static_cast<int64_t>(k) - centre;
    if (d >= -kLineHalfWidth && d <= kLineHalfWidth) {
      fund += s.power[k];
    } else {
      rest += s.power[k];
    }
  }
  if (fund <= 0) {
    *error = "no fundamental in the output";
    return false;
  }
  m->gain_db = level_db(line_amplitude(s, kThdToneQuanta), amplitude_of(kThdDbfs));
  // Both sums are powers with the same scaling, so the window cancels and the factor is 10: a rest
  // of one millionth of the fundamental gives -60 dB.
  m->thdn_db = rest > 0 ? 10.0 * std::log10(rest / fund) : -std::numeric_limits<double>::infinity();
  return true;
}

// Adds two parts, both in output frames: the mean shift of the pulses within the output, and the
// frames the stream holds back. run must come from the same pulses, or the expected centres do not
// match.
bool measure_latency(const Pair& pair, const PulseSignal& pulses, const RunResult& run,
                     LatencyMeasure* m, std::string* error) {
  const double ratio = static_cast<double>(pair.out_rate) / pair.in_rate;
  const double half = 0.1 * pair.out_rate;
  double delay_sum = 0;
  for (double c : pulses.centres) {
    const double jc = c * ratio;
    const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(jc - half));
    const int64_t hi = static_cast<int64_t>(jc + half);
    if (hi >= static_cast<int64_t>(run.out.size())) {
      *error = "output too short for the pulse at input frame " + std::to_string(c);
      return false;
    }
    double m0 = 0;
    double m1 = 0;
    for (int64_t j = lo; j <= hi; ++j) {
      const double y = run.out[static_cast<size_t>(j)];
      m0 += y;
      m1 += (static_cast<double>(j) - jc) * y;
    }
    if (m0 <= 0) {
      *error = "pulse not found in the output";
      return false;
    }
    // The centroid resolves shifts finer than one frame. Samples 1, 2, 1 at jc + 3, + 4 and + 5
    // give m0 = 4 and m1 = 16, a delay of 4.
    delay_sum += m1 / m0;
  }
  m->delay_frames = delay_sum / static_cast<double>(pulses.centres.size());
  double withheld = 0;
  size_t blocks = 0;
  for (const auto& [in_frames, out_frames] : run.counts) {
    // Blocks ending within the first tenth of a second are left out as start-up. At 48000 to
    // 16000, 4800 frames in correspond to 1600 out; with 1590 delivered, 10 are withheld.
    if (static_cast<double>(in_frames) >= 0.1 * pair.in_rate) {
      withheld += static_cast<double>(in_frames) * ratio - static_cast<double>(out_frames);
      ++blocks;
    }
  }
  m->withheld_frames = blocks > 0 ? withheld / static_cast<double>(blocks) : 0.0;
  m->latency_frames = m->delay_frames + m->withheld_frames;
  return true;
}

// Condenses the sweep to worst-case figures. Rejections are positive dB, so min keeps the worst:
// spurs of -90 and -80 give 80. They stay NaN when no tone qualifies.
SweepSummary summarise_sweep(const Pair& pair, const std::vector<ToneMeasure>& tones) {
  SweepSummary s;
  const double lower = std::min(pair.in_rate, pair.out_rate);
  const double pass_hi = kPassEdge * lower;
  const double stop_lo = kStopEdge * lower;
  double gmax = -1e300;
  double gmin = 1e300;
  double image = kNaN;
  double alias = kNaN;
  double ref_db = 0;
  double ref_hz = 0;
  double best = 1e300;
  for (const ToneMeasure& t : tones) {
    s.curve.emplace_back(t.tone_hz, t.main_db);
    s.curve.insert(s.curve.end(), t.images.begin(), t.images.end());
    if (std::fabs(t.tone_hz - 1000.0) < best) {
      best = std::fabs(t.tone_hz - 1000.0);
      ref_db = t.main_db;
      ref_hz = t.tone_hz;
    }
    if (t.tone_hz >= kRippleLowHz && t.tone_hz <= pass_hi) {
      gmax = std::max(gmax, t.main_db);
      gmin = std::min(gmin, t.main_db);
      if (t.has_spur_lines) {
        image = std::isnan(image) ? -t.spur_db : std::min(image, -t.spur_db);
      }
    }
    if (t.tone_hz >= stop_lo && 2.0 * t.tone_hz < pair.in_rate) {
      alias = std::isnan(alias) ? -t.spur_db : std::min(alias, -t.spur_db);
    }
  }
  // Images of different tones interleave, and the search below needs rising frequency.
  std::sort(s.curve.begin(), s.curve.end());
  s.ripple_db = gmax - gmin;
  s.image_rej_db = image;
  s.alias_rej_db = alias;
  if (std::isnan(image)) {
    s.stopband_rej_db = alias;
  } else if (std::isnan(alias)) {
    s.stopband_rej_db = image;
  } else {
    s.stopband_rej_db = std::min(image, alias);
  }
  s.f3db_hz = kNaN;
  const double target = ref_db - 3.0;
  for (size_t i = 1; i < s.curve.size(); ++i) {
    const auto [x0, y0] = s.curve[i - 1];
    const auto [x1, y1] = s.curve[i];
    if (x1 > ref_hz && y1 < target) {
      // Interpolates the crossing: 3400 Hz at -2 dB and 3500 Hz at -4 dB against a target of -3
      // give 3450. If y0 is already at or below the target, or x0 lies before the reference, x1 is
      // taken as it stands.
      s.f3db_hz = (y0 <= target || x0 < ref_hz) ? x1 : x0 + (x1 - x0) * (y0 - target) / (y0 - y1);
      break;
    }
  }
  return s;
}

}  // namespace quality
