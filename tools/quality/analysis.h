// SPDX-License-Identifier: MIT
// Test signals and measures of the quality report. Every definition here is
// the one docs/quality.md spells out for the reader.
//
// Frequencies are counted in quanta of 6.25 Hz. Test tones sit at
// (m + 1/4) x 25 Hz; every line a converter between two of the supported
// rates can make from such a tone (the tone, its images k*fi +- f and their
// folds about the output rate) is then an odd number of quanta, at least
// 12.5 Hz from any other, and the output is periodic in 4*fo/25 frames. The
// analysis length is eight such periods, so every line falls exactly on a bin
// of the FFT (0.78125 Hz apart) and harmonics of the tone fall between them.
#ifndef MULO_RES_QUALITY_ANALYSIS_H
#define MULO_RES_QUALITY_ANALYSIS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "converters.h"

namespace quality {

constexpr double kQuantumHz = 6.25;
constexpr int64_t kBinsPerQuantum = 8;
constexpr double kFullScale = 32768.0;
constexpr double kSweepDbfs = -3.0;  // level of the sweep tones and the pulses
constexpr double kThdDbfs = -1.0;    // level of the THD+N tone
// 1006.25 Hz: a 1 kHz tone off the grid of the rates, so that the 16-bit
// rounding error of the test file spreads like noise instead of folding into
// a few harmonics whose size depends on the tone's phase.
constexpr int64_t kThdToneQuanta = 161;
constexpr double kPassEdge = 0.4;        // passband: up to 0.4 x the lower rate
constexpr double kStopEdge = 0.6;        // stopband: from 0.6 x the lower rate
constexpr double kRippleLowHz = 20.0;    // ripple and image rejection from here
constexpr double kThdLowHz = 20.0;       // THD+N band: kThdLowHz .. fo/2
constexpr double kSkipSeconds = 0.3;     // output discarded before the analysis
constexpr double kMarginSeconds = 0.25;  // extra input so slow starters deliver
// Frames per process call unless told otherwise: 10 ms at 48 kHz and a
// multiple of every decimation factor (2, 4, 6) of the integer-ratio engine.
constexpr uint32_t kDefaultBlockFrames = 480;
constexpr double kFloorDb = -150.0;    // levels are reported no lower than this
constexpr int64_t kLineHalfWidth = 6;  // bins of a line on each side (7-term window)

struct Pair {
  int32_t in_rate;
  int32_t out_rate;
};

// Every (in, out) pair the public interface accepts, in a fixed order.
std::vector<Pair> accepted_pairs();

inline int64_t rate_quanta(int32_t rate) { return int64_t{4} * rate / 25; }
inline double quanta_hz(int64_t q) { return static_cast<double>(q) * kQuantumHz; }

// Output frames analysed for an output rate: 32*fo/25 (1.28 s).
size_t analysis_frames(int32_t out_rate);

// round(A sin(2 pi f n / rate)) with A at dbfs re 32768 and f = tone_q quanta;
// the phase is reduced exactly, so the signal is periodic.
std::vector<int16_t> make_tone(int32_t rate, int64_t tone_q, double dbfs, size_t frames);

// Four Gaussian pulses (sigma 8 / lower rate seconds, peak at kSweepDbfs) at
// input frames (p + 1) * rate / 4 + p / 4, p = 0..3.
struct PulseSignal {
  std::vector<int16_t> samples;
  std::vector<double> centres;  // input frames
};
PulseSignal make_pulses(int32_t in_rate, int32_t lower_rate);

// Exact band-limited conversion of one period of a signal that repeats every
// rate_quanta(in_rate) frames (every test tone does): its spectrum up to the
// lower Nyquist frequency (that bin excluded) evaluated at the output rate,
// one period of rate_quanta(out_rate) frames, rounded to 16 bits. This is the
// ideal converter of the report, the floor of its measures.
std::vector<int16_t> ideal_period(int32_t in_rate, int32_t out_rate, const int16_t* period);

// Output of one stream over a whole input, fed in blocks of `block` frames, with
// the cumulative (input, output) frame counts after every block.
struct RunResult {
  bool ok = false;
  std::string error;
  std::vector<int16_t> out;
  std::vector<std::pair<size_t, size_t>> counts;
};
RunResult run_stream(Stream& stream, const std::vector<int16_t>& in,
                     uint32_t block = kDefaultBlockFrames);

// |X_k|^2, k = 0..n/2, of y[0..n) under a periodic 7-term Blackman-Harris
// window, and the window's energy sum(w^2) for scaling.
struct Spectrum {
  std::vector<double> power;
  double window_energy = 0;
  size_t n = 0;
};
Spectrum power_spectrum(const int16_t* y, size_t n);

// Level in dB of an amplitude re a reference, never below kFloorDb (a line
// with no energy at all reads kFloorDb).
double level_db(double amplitude, double reference);

// Amplitude (sample units) of the line at line_q quanta: from the energy of
// its 2*kLineHalfWidth+1 bins, so a line slightly off its bin still counts whole.
double line_amplitude(const Spectrum& s, int64_t line_q);

// Folds a frequency (quanta) into 0..fo/2 of the output.
int64_t fold(int64_t q, int64_t out_q);

// Output lines (quanta, folded) that a tone of tone_q quanta can produce in a
// converter from in_rate to out_rate: fold(+-f + k*fi) for all k. Sorted,
// without duplicates.
std::vector<int64_t> tone_lines(int32_t in_rate, int32_t out_rate, int64_t tone_q);

// Sweep tones (quanta) measured for a pair: about 160 over 0..fi/2 plus a
// denser set over 0.35..0.65 x the lower rate; always the one nearest 1 kHz.
std::vector<int64_t> sweep_tones(const Pair& pair, bool coarse);

struct ToneMeasure {
  double tone_hz = 0;
  double main_db = 0;         // line at fold(f), dB re the input amplitude
  double spur_db = kFloorDb;  // loudest other line (with fold(f) when f > fo/2)
  double spur_hz = 0;
  bool has_spur_lines = false;
  // Upward pairs: images k*fi +- f (k >= 1) below fo/2, as (Hz, dB).
  std::vector<std::pair<double, double>> images;
};
// Measures a stream's output of the tone: analysis after kSkipSeconds.
bool measure_tone(const Pair& pair, int64_t tone_q, const std::vector<int16_t>& out, ToneMeasure* m,
                  std::string* error);
// Input frames to feed for one tone or THD+N run.
size_t tone_input_frames(const Pair& pair);

struct ThdMeasure {
  double gain_db = 0;  // fundamental re input amplitude
  double thdn_db = 0;  // 10 log10(everything else in kThdLowHz..fo/2 / fundamental)
};
bool measure_thdn(int32_t out_rate, const std::vector<int16_t>& out, size_t skip, ThdMeasure* m,
                  std::string* error);

struct LatencyMeasure {
  double delay_frames = 0;     // pulse centroid offset in the output stream
  double withheld_frames = 0;  // mean of in*fo/fi - out after each block
  double latency_frames = 0;   // sum of the two
};
bool measure_latency(const Pair& pair, const PulseSignal& pulses, const RunResult& run,
                     LatencyMeasure* m, std::string* error);

// Summary of a pair for one converter, from its sweep.
struct SweepSummary {
  double ripple_db = 0;
  double f3db_hz = 0;       // NaN when the curve never falls 3 dB
  double image_rej_db = 0;  // NaN when no tone has image lines
  double alias_rej_db = 0;  // NaN when the pair has no stopband tones
  double stopband_rej_db = 0;
  std::vector<std::pair<double, double>> curve;  // (Hz, dB) response points, sorted
};
SweepSummary summarise_sweep(const Pair& pair, const std::vector<ToneMeasure>& tones);

}  // namespace quality

#endif
