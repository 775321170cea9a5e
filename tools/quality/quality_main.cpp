// SPDX-License-Identifier: MIT
// mulo_res_quality: measures this library and the peer converters on every
// accepted rate pair and writes the numbers as CSV and JSON.
//
//   mulo_res_quality --out DIR [--jobs N] [--block FRAMES] [--pairs IN:OUT,...]
//                    [--converters KEY,...] [--coarse] [--wav DIR]
//
// --block sets the frames per process call (default 480); --coarse measures
// fewer sweep tones (for quick checks).
//
// DIR receives summary.csv, summary.json, curves.csv (response points for the
// plots), tones.csv (every sweep tone) and inputs.csv (THD+N of the test tone
// itself). --wav DIR also writes, for the selected pairs, the 1 kHz and pulse
// test inputs and every converter's output of them and of one sweep tone as
// 16-bit WAV files, so that the numbers can be checked on the files
// (tools/quality/check_wav.py).
#include <dlfcn.h>
#include <samplerate.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis.h"
#include "converters.h"

#ifndef MULO_RES_QUALITY_SPEEXDSP_VERSION
// The build supplies this string and the fallback keeps the program compiling without it. It ends
// up under "peers" in summary.json, next to the two versions that libsamplerate and soxr report at
// run time.
#define MULO_RES_QUALITY_SPEEXDSP_VERSION "unknown"
#endif

namespace quality {
namespace {

// Settings of one run. An empty pairs or converters list and a jobs of 0 stand for "not given";
// parse_args replaces them with real values before it returns true, so the later code never meets
// them. An empty wav_dir keeps its meaning: no WAV files.
struct Options {
  std::string out_dir;
  std::string wav_dir;
  unsigned jobs = 0;
  uint32_t block = kDefaultBlockFrames;
  bool coarse = false;
  std::vector<Pair> pairs;
  std::vector<ConverterId> converters;
};

// Everything measured for one pair and one converter.
struct Cell {
  std::string status = "ok";  // "ok", "not available" or an error
  // One slot per entry of PairWork::tones, in the same order.
  std::vector<ToneMeasure> tones;
  ThdMeasure thd;
  LatencyMeasure latency;
  // Derived from tones once all threads have ended; it keeps its defaults when status is not "ok".
  SweepSummary sweep;
};

// Work and results of one pair. Two index rules tie it together: cells[c] belongs to
// Options::converters[c], and cells[c].tones[t] belongs to tones[t].
struct PairWork {
  Pair pair;
  std::vector<int64_t> tones;
  std::vector<Cell> cells;  // by converter index
  // THD+N of the generated tone before any conversion, the reference for the converters' own
  // figures.
  double input_thdn_db = 0;
};

// Reads a list such as "44100:48000,48000:16000" and lets through only pairs that accepted_pairs()
// contains. On false *out may already hold the earlier items, so the caller must drop it. Repeated
// pairs are kept and measured again.
bool parse_pairs(const std::string& s, std::vector<Pair>* out) {
  std::stringstream ss(s);
  std::string item;
  const std::vector<Pair> all = accepted_pairs();
  while (std::getline(ss, item, ',')) {
    int in = 0;
    int o = 0;
    char colon = 0;
    std::stringstream is(item);
    if (!(is >> in >> colon >> o) || colon != ':') {
      return false;
    }
    const bool ok = std::any_of(all.begin(), all.end(),
                                [&](const Pair& p) { return p.in_rate == in && p.out_rate == o; });
    if (!ok) {
      return false;
    }
    out->push_back({in, o});
  }
  // An empty list is an error here. Otherwise an empty argument would reach parse_args as "no
  // pairs given" and start the full set.
  return !out->empty();
}

// The order of the keys is kept and becomes the cell index and the order of the output rows. One
// unknown key rejects the whole list.
bool parse_converters(const std::string& s, std::vector<ConverterId>* out) {
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, ',')) {
    ConverterId id;
    if (!converter_from_key(item, &id)) {
      return false;
    }
    out->push_back(id);
  }
  return !out->empty();
}

void usage() {
  std::fprintf(
      stderr,
      "usage: mulo_res_quality --out DIR [--jobs N] [--block FRAMES] [--pairs IN:OUT,...]\n"
      "                        [--converters KEY,...] [--coarse] [--wav DIR]\n"
      "converters:");
  for (ConverterId id : kAllConverters) {
    std::fprintf(stderr, " %s", converter_key(id));
  }
  std::fprintf(stderr, "\n");
}

// Fills *o from the command line and then sets the defaults. It returns false on the first bad
// argument, and main then prints the usage text.
bool parse_args(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and steps i past it. When none is left it
    // returns false, every remaining test in the chain fails as well, and the final else rejects
    // the line; "--out" as the last word ends that way.
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) {
        return false;
      }
      *v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--out" && value(&v)) {
      o->out_dir = v;
    } else if (a == "--wav" && value(&v)) {
      o->wav_dir = v;
    } else if (a == "--block" && value(&v)) {
      o->block = static_cast<uint32_t>(std::stoul(v));
      // A block of 0 would never advance through the input.
      if (o->block == 0 || o->block > 2048) {
        std::fprintf(stderr, "bad --block: %s (1..2048)\n", v.c_str());
        return false;
      }
    } else if (a == "--jobs" && value(&v)) {
      o->jobs = static_cast<unsigned>(std::stoul(v));
    } else if (a == "--pairs" && value(&v)) {
      if (!parse_pairs(v, &o->pairs)) {
        std::fprintf(stderr, "bad --pairs: %s\n", v.c_str());
        return false;
      }
    } else if (a == "--converters" && value(&v)) {
      if (!parse_converters(v, &o->converters)) {
        std::fprintf(stderr, "bad --converters: %s\n", v.c_str());
        return false;
      }
    } else if (a == "--coarse") {
      o->coarse = true;
    } else {
      return false;
    }
  }
  if (o->out_dir.empty()) {
    return false;
  }
  if (o->pairs.empty()) {
    o->pairs = accepted_pairs();
  }
  if (o->converters.empty()) {
    o->converters.assign(std::begin(kAllConverters), std::end(kAllConverters));
  }
  // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound of one
  // thread.
  if (o->jobs == 0) {
    o->jobs = std::max(1u, std::thread::hardware_concurrency());
  }
  return true;
}

// Minimal 16-bit mono WAV writer.
bool write_wav(const std::string& path, int32_t rate, const std::vector<int16_t>& s) {
  std::ofstream f(path, std::ios::binary);
  if (!f) {
    return false;
  }
  // WAV fields are little-endian. Shifting the bytes out one by one gives that order on any host,
  // which writing the integer's memory would not.
  auto u32 = [&](uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    f.write(reinterpret_cast<const char*>(b), 4);
  };
  auto u16 = [&](uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    f.write(reinterpret_cast<const char*>(b), 2);
  };
  const uint32_t data_bytes = static_cast<uint32_t>(s.size() * 2);
  f.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 4 bytes "WAVE", 24 for the fmt chunk and 8 for
  // the data header make 36. With 48000 samples there are 96000 data bytes, the field holds 96036
  // and the file has 96044 bytes.
  u32(36 + data_bytes);
  f.write("WAVEfmt ", 8);
  // The fmt body is 16 bytes: format 1 (PCM), 1 channel, the sample rate, bytes per second, bytes
  // per frame and bits per sample. The rate times 2 and the frame size of 2 hold for mono 16-bit
  // only.
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(data_bytes);
  for (int16_t v : s) {
    // The cast keeps the two's complement bits: -2 becomes 65534 and is written as FE FF.
    u16(static_cast<uint16_t>(v));
  }
  return static_cast<bool>(f);
}

// Runs every converter over one input; cells whose stream cannot be opened
// or fails get that status (the first reason seen is kept).
template <typename Fn>
void for_each_converter(PairWork& w, const Options& o, const std::vector<int16_t>& in, Fn fn) {
  // fn receives the converter index, the finished run and an error string, and stores its measure
  // in w.cells itself. A failing converter is skipped with continue, so the others still get their
  // run.
  for (size_t c = 0; c < o.converters.size(); ++c) {
    Cell& cell = w.cells[c];
    std::string why;
    // A new stream for every input: filter history left from one tone would otherwise leak into
    // the next measurement.
    auto stream = open_stream(o.converters[c], w.pair.in_rate, w.pair.out_rate, &why);
    if (!stream) {
      // The reason is stored as it comes, without the "error: " prefix, so that a pair the
      // converter does not offer stays distinct from a failed run.
      cell.status = why;
      continue;
    }
    RunResult run = run_stream(*stream, in, o.block);
    if (!run.ok) {
      cell.status = "error: " + run.error;
      continue;
    }
    std::string error;
    if (!fn(c, run, &error)) {
      cell.status = "error: " + error;
    }
  }
}

// A unit of work: one sweep tone (index >= 0), the THD+N tone (-1) or the
// pulses (-2) of one pair, run through every converter.
struct Task {
  // Index into the work vector of run().
  size_t pair;
  int tone;
};

// Makes the input for one task once, so that all converters get identical samples, and writes the
// results into w. The threads pass their private copy as w, so nothing here takes a lock.
void run_task(PairWork& w, const Options& o, int tone) {
  const Pair& p = w.pair;
  if (tone >= 0) {
    const int64_t q = w.tones[static_cast<size_t>(tone)];
    const auto in = make_tone(p.in_rate, q, kSweepDbfs, tone_input_frames(p));
    for_each_converter(w, o, in, [&](size_t c, const RunResult& run, std::string* error) {
      return measure_tone(p, q, run.out, &w.cells[c].tones[static_cast<size_t>(tone)], error);
    });
  } else if (tone == -1) {
    const auto in = make_tone(p.in_rate, kThdToneQuanta, kThdDbfs, tone_input_frames(p));
    ThdMeasure own;
    std::string error;
    // The input is measured like an output, but at the input rate; the skipped start is the same
    // time in both cases and so a different number of frames.
    if (measure_thdn(p.in_rate, in, static_cast<size_t>(kSkipSeconds * p.in_rate), &own, &error)) {
      w.input_thdn_db = own.thdn_db;
    }
    for_each_converter(w, o, in, [&](size_t c, const RunResult& run, std::string* err) {
      return measure_thdn(p.out_rate, run.out, static_cast<size_t>(kSkipSeconds * p.out_rate),
                          &w.cells[c].thd, err);
    });
  } else {
    const PulseSignal pulses = make_pulses(p.in_rate, std::min(p.in_rate, p.out_rate));
    for_each_converter(w, o, pulses.samples, [&](size_t c, const RunResult& run, std::string* err) {
      if (o.converters[c] == ConverterId::kIdeal) {
        // Pulses do not repeat: the ideal converter has no latency to show.
        const double nan = std::nan("");
        // NaN marks "no value": num() turns it into an empty CSV field and json_num() into null.
        // Returning true keeps the status "ok", so the other figures of the ideal converter are
        // still reported.
        w.cells[c].latency = {nan, nan, nan};
        return true;
      }
      return measure_latency(p, pulses, run, &w.cells[c].latency, err);
    });
  }
}

// Renders the test signals again for listening and checking, separately from the measuring runs
// but with the same generators, levels and block size. Converters that refuse a pair or fail
// simply leave no file.
void write_wavs(const Options& o) {
  for (const Pair& p : o.pairs) {
    const auto tone = make_tone(p.in_rate, kThdToneQuanta, kThdDbfs, tone_input_frames(p));
    const PulseSignal pulses = make_pulses(p.in_rate, std::min(p.in_rate, p.out_rate));
    // One sweep tone as well: in the stopband when the pair has one, else at
    // the upper part of the passband where the images are loudest.
    const auto tones = sweep_tones(p, o.coarse);
    const double lower = std::min(p.in_rate, p.out_rate);
    // For 48000 to 16000 the input Nyquist of 24000 Hz is compared with kStopEdge x 16000; if it
    // is higher the target is 11200 Hz, otherwise 5600 Hz.
    const double target = (p.in_rate * 0.5 > kStopEdge * lower) ? 0.7 * lower : 0.35 * lower;
    // The nearest tone of the sweep is taken, not the target itself, so the file can be compared
    // with a row of tones.csv. For close rates the target can lie out of reach: 48000 to 44100
    // gives 30870 Hz, above the input Nyquist. The list must not be empty, since the result is
    // dereferenced at once.
    const int64_t sweep_q =
        *std::min_element(tones.begin(), tones.end(), [&](int64_t a, int64_t b) {
          return std::fabs(quanta_hz(a) - target) < std::fabs(quanta_hz(b) - target);
        });
    const auto sweep = make_tone(p.in_rate, sweep_q, kSweepDbfs, tone_input_frames(p));
    const std::string tag = std::to_string(p.in_rate) + "_" + std::to_string(p.out_rate);
    write_wav(o.wav_dir + "/tone1k_" + std::to_string(p.in_rate) + ".wav", p.in_rate, tone);
    write_wav(o.wav_dir + "/pulses_" + tag + "_in.wav", p.in_rate, pulses.samples);
    // The table points at the local vectors above; the address of sweep also serves below to
    // recognise the sweep entry.
    const struct {
      const char* prefix;
      const std::vector<int16_t>* in;
    } files[] = {{"tone1k_", &tone}, {"pulses_", &pulses.samples}, {"sweep_", &sweep}};
    for (ConverterId id : o.converters) {
      if (id == ConverterId::kIdeal) {
        continue;  // its pulse file would mean nothing
      }
      std::string why;
      for (const auto& file : files) {
        auto stream = open_stream(id, p.in_rate, p.out_rate, &why);
        if (!stream) {
          // The pair and converter are the same for all three files, so a refusal ends the loop.
          break;
        }
        const RunResult run = run_stream(*stream, *file.in, o.block);
        if (run.ok) {
          std::string name = o.wav_dir + "/" + file.prefix + tag + "_" + converter_key(id);
          if (file.in == &sweep) {
            // The tone differs from pair to pair, so its frequency goes into the name in quanta of
            // 6.25 Hz: q161 would be 1006.25 Hz.
            name += "_q" + std::to_string(sweep_q);
          }
          write_wav(name + ".wav", p.out_rate, run.out);
        }
      }
    }
  }
}

// Fixed-point text for the CSV files: num(-0.12345, 3) gives "-0.123". NaN becomes an empty field
// and infinities are spelled out.
std::string num(double v, int decimals) {
  if (std::isnan(v)) {
    return "";
  }
  if (std::isinf(v)) {
    return v > 0 ? "inf" : "-inf";
  }
  std::ostringstream s;
  s << std::fixed << std::setprecision(decimals) << v;
  return s.str();
}

// JSON has no notation for NaN or infinity, so both become null.
std::string json_num(double v, int decimals) {
  const std::string s = num(v, decimals);
  return (s.empty() || s == "inf" || s == "-inf") ? "null" : s;
}

std::string json_str(const std::string& s) {
  std::string r = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') {
      r += '\\';
    }
    r += ch;
  }
  return r + "\"";
}

// Writes the five result files in one pass over the pairs, in the order of the options. Call it
// only after the threads have ended and the sweeps are summarised, since it reads the cells
// without a lock.
bool write_outputs(const Options& o, const std::vector<PairWork>& work) {
  const std::string d = o.out_dir + "/";
  std::ofstream csv(d + "summary.csv");
  std::ofstream json(d + "summary.json");
  std::ofstream curves(d + "curves.csv");
  std::ofstream tones(d + "tones.csv");
  std::ofstream inputs(d + "inputs.csv");
  if (!csv || !json || !curves || !tones || !inputs) {
    std::fprintf(stderr, "cannot write into %s\n", o.out_dir.c_str());
    return false;
  }
  // The order of these names must match the fields written per row below.
  const char* header =
      "in_rate,out_rate,converter,status,gain_1k_db,ripple_db,f3db_hz,f3db_rel,image_rej_db,"
      "alias_rej_db,stopband_rej_db,thdn_db,latency_frames,delay_frames,withheld_frames";
  csv << header << "\n";
  curves << "in_rate,out_rate,converter,hz,db\n";
  tones << "in_rate,out_rate,converter,tone_hz,main_db,spur_db,spur_hz\n";
  inputs << "in_rate,thdn_db\n";
  // "libsamplerate-X.Y.Z (c) ...": only the version number is kept.
  std::string src_version = src_get_version();
  // Without a space find() returns npos and the whole string is kept. The rfind(..., 0) == 0 tests
  // here and for soxr ask whether the string starts with the prefix.
  src_version = src_version.substr(0, src_version.find(' '));
  if (src_version.rfind("libsamplerate-", 0) == 0) {
    src_version = src_version.substr(std::strlen("libsamplerate-"));
  }
  std::string soxr_ver = soxr_version();
  if (soxr_ver.rfind("libsoxr-", 0) == 0) {
    soxr_ver = soxr_ver.substr(std::strlen("libsoxr-"));
  }
  json << "{\n  \"peers\": {\"libsamplerate\": " << json_str(src_version)
       << ", \"speexdsp\": " << json_str(MULO_RES_QUALITY_SPEEXDSP_VERSION)
       << ", \"soxr\": " << json_str(soxr_ver) << "},\n";
  // Whether the optional coefficient library is within the loader's reach for
  // this process, as it is for the library measured here.
  void* ext = dlopen("libmulo_RES_ext.so", RTLD_LAZY);
  json << "  \"ext_library_found\": " << (ext != nullptr ? "true" : "false") << ",\n";
  if (ext != nullptr) {
    dlclose(ext);
  }
  json << "  \"converters\": {";
  for (size_t c = 0; c < o.converters.size(); ++c) {
    json << (c ? ", " : "") << json_str(converter_key(o.converters[c])) << ": "
         << json_str(converter_label(o.converters[c]));
  }
  json << "},\n  \"settings\": {\"sweep_dbfs\": " << kSweepDbfs << ", \"thd_dbfs\": " << kThdDbfs
       << ", \"pass_edge\": " << kPassEdge << ", \"stop_edge\": " << kStopEdge
       << ", \"block_frames\": " << o.block << ", \"skip_seconds\": " << kSkipSeconds
       << ", \"coarse\": " << (o.coarse ? "true" : "false") << "},\n  \"results\": [\n";
  std::vector<int32_t> seen_inputs;
  bool first = true;
  for (const PairWork& w : work) {
    const Pair& p = w.pair;
    // inputs.csv has one row per input rate, taken from the first pair that uses it.
    if (std::find(seen_inputs.begin(), seen_inputs.end(), p.in_rate) == seen_inputs.end()) {
      seen_inputs.push_back(p.in_rate);
      inputs << p.in_rate << "," << num(w.input_thdn_db, 2) << "\n";
    }
    const double lower_nyquist = std::min(p.in_rate, p.out_rate) / 2.0;
    for (size_t c = 0; c < o.converters.size(); ++c) {
      const Cell& cell = w.cells[c];
      const std::string key = converter_key(o.converters[c]);
      const bool ok = cell.status == "ok";
      const SweepSummary& s = cell.sweep;
      const double nan = std::nan("");
      // The -3 dB point as a fraction of the lower Nyquist frequency: 20000 Hz for 44100 to 48000
      // is 20000 / 22050 = 0.9070.
      const double rel = ok ? s.f3db_hz / lower_nyquist : nan;
      // A cell that is not "ok" still writes its commas: four identifying fields and eleven empty
      // ones, so every row fits the header.
      csv << p.in_rate << "," << p.out_rate << "," << key << "," << cell.status << ","
          << (ok ? num(cell.thd.gain_db, 3) : "") << "," << (ok ? num(s.ripple_db, 3) : "") << ","
          << (ok ? num(s.f3db_hz, 1) : "") << "," << (ok ? num(rel, 4) : "") << ","
          << (ok ? num(s.image_rej_db, 1) : "") << "," << (ok ? num(s.alias_rej_db, 1) : "") << ","
          << (ok ? num(s.stopband_rej_db, 1) : "") << "," << (ok ? num(cell.thd.thdn_db, 2) : "")
          << "," << (ok ? num(cell.latency.latency_frames, 2) : "") << ","
          << (ok ? num(cell.latency.delay_frames, 2) : "") << ","
          << (ok ? num(cell.latency.withheld_frames, 2) : "") << "\n";
      // The separator goes before each object except the first, because JSON allows no comma after
      // the last one.
      json << (first ? "" : ",\n") << "    {\"in_rate\": " << p.in_rate
           << ", \"out_rate\": " << p.out_rate << ", \"converter\": " << json_str(key)
           << ", \"status\": " << json_str(cell.status);
      first = false;
      // Other cells end here with rates, key and status only, and add nothing to curves.csv or
      // tones.csv.
      if (ok) {
        json << ", \"gain_1k_db\": " << json_num(cell.thd.gain_db, 3)
             << ", \"ripple_db\": " << json_num(s.ripple_db, 3)
             << ", \"f3db_hz\": " << json_num(s.f3db_hz, 1)
             << ", \"f3db_rel\": " << json_num(rel, 4)
             << ", \"image_rej_db\": " << json_num(s.image_rej_db, 1)
             << ", \"alias_rej_db\": " << json_num(s.alias_rej_db, 1)
             << ", \"stopband_rej_db\": " << json_num(s.stopband_rej_db, 1)
             << ", \"thdn_db\": " << json_num(cell.thd.thdn_db, 2)
             << ", \"latency_frames\": " << json_num(cell.latency.latency_frames, 2)
             << ", \"delay_frames\": " << json_num(cell.latency.delay_frames, 2)
             << ", \"withheld_frames\": " << json_num(cell.latency.withheld_frames, 2);
        // Levels are cut off at -200 dB, which also turns the minus infinity of a vanished tone
        // into a number that can be plotted.
        for (const auto& [hz, level] : s.curve) {
          curves << p.in_rate << "," << p.out_rate << "," << key << "," << num(hz, 2) << ","
                 << num(std::max(level, -200.0), 3) << "\n";
        }
        // Spur fields stay empty for a tone without spur lines, which differs from a spur too weak
        // to see, shown as -200.00.
        for (const ToneMeasure& t : cell.tones) {
          tones << p.in_rate << "," << p.out_rate << "," << key << "," << num(t.tone_hz, 2) << ","
                << num(t.main_db, 3) << ","
                << (t.has_spur_lines ? num(std::max(t.spur_db, -200.0), 2) : "") << ","
                << (t.has_spur_lines ? num(t.spur_hz, 2) : "") << "\n";
        }
      }
      json << "}";
    }
  }
  json << "\n  ]\n}\n";
  return static_cast<bool>(csv) && static_cast<bool>(json);
}

// Prepares all result slots, spreads the tasks over the threads, merges, summarises and writes. A
// converter that fails shows up only in its status; the return value is 1 only when write_outputs
// reports failure.
int run(const Options& o) {
  std::error_code ec;
  // The error code is not examined here; a directory that could not be made shows when
  // write_outputs opens its files.
  std::filesystem::create_directories(o.out_dir, ec);
  if (!o.wav_dir.empty()) {
    std::filesystem::create_directories(o.wav_dir, ec);
    write_wavs(o);
  }
  std::vector<PairWork> work;
  std::vector<Task> tasks;
  for (const Pair& p : o.pairs) {
    PairWork w;
    w.pair = p;
    w.tones = sweep_tones(p, o.coarse);
    w.cells.resize(o.converters.size());
    for (Cell& c : w.cells) {
      // Every slot exists before the threads start. They later assign to elements and never
      // resize, so references into work stay valid.
      c.tones.resize(w.tones.size());
    }
    work.push_back(std::move(w));
  }
  // A pair gives its sweep tones plus two tasks, each covering all converters: two pairs of 20
  // tones make 44 tasks.
  for (size_t i = 0; i < work.size(); ++i) {
    tasks.push_back({i, -1});
    tasks.push_back({i, -2});
    for (size_t t = 0; t < work[i].tones.size(); ++t) {
      tasks.push_back({i, static_cast<int>(t)});
    }
  }
  // fetch_add hands each index to exactly one thread, so slow and fast tasks balance out without a
  // queue. done is separate because tasks finish in another order than they start.
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex status_mutex;
  // The carriage-return progress line is meant for a terminal; in a redirected log only the
  // closing summary appears.
  const bool progress = isatty(fileno(stderr)) != 0;
  auto worker = [&]() {
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= tasks.size()) {
        return;
      }
      PairWork& w = work[tasks[i].pair];
      // Each task works on a private copy of the statuses and merges back the
      // first failure, so concurrent tasks of a pair never write one string.
      PairWork local;
      // Pair and tones are read without the lock, which holds because nothing changes them once
      // the threads run.
      local.pair = w.pair;
      local.tones = w.tones;
      local.cells.resize(w.cells.size());
      for (Cell& c : local.cells) {
        c.tones.resize(w.tones.size());
      }
      // The conversion and analysis run outside the lock; only the short merge below is
      // serialised.
      run_task(local, o, tasks[i].tone);
      {
        std::lock_guard<std::mutex> lock(status_mutex);
        for (size_t c = 0; c < w.cells.size(); ++c) {
          Cell& dst = w.cells[c];
          Cell& src = local.cells[c];
          // The first failure to be merged wins, and a later success does not clear it.
          if (src.status != "ok" && dst.status == "ok") {
            dst.status = src.status;
          }
          // Only the measure this task produced is copied. The rest of the local cell holds
          // defaults, and assigning the whole cell would wipe out what other tasks have stored.
          if (tasks[i].tone >= 0) {
            const size_t t = static_cast<size_t>(tasks[i].tone);
            dst.tones[t] = std::move(src.tones[t]);
          } else if (tasks[i].tone == -1) {
            dst.thd = src.thd;
            w.input_thdn_db = local.input_thdn_db;
          } else {
            dst.latency = src.latency;
          }
        }
      }
      // fetch_add returns the old value, so with the 1 added exactly one thread sees n equal to
      // the number of tasks and prints the final count.
      const size_t n = done.fetch_add(1) + 1;
      if (progress && (n % 500 == 0 || n == tasks.size())) {
        std::fprintf(stderr, "\r%zu/%zu runs", n, tasks.size());
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < o.jobs; ++t) {
    threads.emplace_back(worker);
  }
  // After the joins this thread is the only one left, so the code below reads the cells without
  // the mutex.
  for (auto& t : threads) {
    t.join();
  }
  if (progress) {
    std::fprintf(stderr, "\n");
  }
  std::fprintf(stderr, "%zu pairs, %zu converters, %zu runs\n", work.size(), o.converters.size(),
               tasks.size());
  for (PairWork& w : work) {
    for (Cell& c : w.cells) {
      // A failed cell may have tones that were never measured, and a summary over their defaults
      // would look like a result.
      if (c.status == "ok") {
        c.sweep = summarise_sweep(w.pair, c.tones);
      }
    }
  }
  return write_outputs(o, work) ? 0 : 1;
}

}  // namespace
}  // namespace quality

// Exit status 2 means bad arguments, 1 that the results could not be written, 0 that the run
// completed.
int main(int argc, char** argv) {
  quality::Options o;
  if (!quality::parse_args(argc, argv, &o)) {
    quality::usage();
    return 2;
  }
  return quality::run(o);
}
