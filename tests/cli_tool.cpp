// The command-line tool zir-resample, run as a program: errors and exit
// codes, output length and time alignment for every kind of engine, the
// measured delay against the one --info reports, and file formats.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "polyphase/poly_record.h"
#include "mulo_res.h"

namespace {

namespace fs = std::filesystem;
using Samples = std::vector<int16_t>;

constexpr double kPi = 3.14159265358979323846;

struct Audio {
  int rate = 0;
  int channels = 0;
  int format = 0;
  Samples samples;  // interleaved
  int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zir_cli_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  RunResult run(const std::vector<std::string>& args) const {
    std::string cmd = quote(ZIR_RESAMPLE_EXE);
    for (const auto& a : args) cmd += " " + quote(a);
    const fs::path out = dir_ / "stdout.txt";
    const fs::path err = dir_ / "stderr.txt";
    cmd += " >" + quote(out.string()) + " 2>" + quote(err.string()) + " </dev/null";
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  static void write_audio(const std::string& p, int rate, int channels, const Samples& s,
                          int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const sf_count_t frames = static_cast<sf_count_t>(s.size()) / channels;
    EXPECT_EQ(sf_writef_short(f, s.data(), frames), frames);
    sf_close(f);
  }

  static Audio read_audio(const std::string& p) {
    Audio a;
    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    if (f == nullptr) {
      ADD_FAILURE() << "cannot read " << p << ": " << sf_strerror(nullptr);
      return a;
    }
    a.rate = info.samplerate;
    a.channels = info.channels;
    a.format = info.format;
    a.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_short(f, a.samples.data(), info.frames), info.frames);
    sf_close(f);
    return a;
  }

  fs::path dir_;
};

// Sines per channel: channel c has frequency freq[c] and amplitude amp[c].
Samples sines(int rate, int channels, int64_t frames, const double* freq, const double* amp) {
  Samples s(static_cast<std::size_t>(frames * channels));
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      s[static_cast<std::size_t>(i * channels + c)] = static_cast<int16_t>(
          std::lround(32767.0 * amp[c] * std::sin(2.0 * kPi * freq[c] * static_cast<double>(i) / rate)));
    }
  }
  return s;
}

// Least-squares fit of y[k] = a sin(w k) + b cos(w k) over frames [k0, k1) of
// one channel; the delay d of y[k] = A sin(w (k - d)) is atan2(-b, a) / w.
struct SineFit {
  double amplitude;
  double delay;  // in frames, within half a period
};

SineFit fit_sine(const Samples& s, int channels, int c, double w, int64_t k0, int64_t k1) {
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (int64_t k = k0; k < k1; ++k) {
    const double sn = std::sin(w * static_cast<double>(k));
    const double cs = std::cos(w * static_cast<double>(k));
    const double y = s[static_cast<std::size_t>(k * channels + c)];
    ss += sn * sn;
    cc += cs * cs;
    sc += sn * cs;
    ys += y * sn;
    yc += y * cs;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det;
  const double b = (yc * ss - ys * sc) / det;
  return SineFit{std::hypot(a, b) / 32767.0, std::atan2(-b, a) / w};
}

std::map<std::string, std::string> parse_info(const std::string& text) {
  std::map<std::string, std::string> m;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::size_t v = colon + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    m[line.substr(0, colon)] = line.substr(v);
  }
  return m;
}

int64_t rounded_length(int64_t frames, int in_rate, int out_rate) {
  return (2 * frames * out_rate + in_rate) / (2 * static_cast<int64_t>(in_rate));
}

bool one_line(const std::string& s) {
  return !s.empty() && s.back() == '\n' && s.find('\n') == s.size() - 1;
}

// ---------------------------------------------------------------------------
// Errors: one line on stderr, nothing on stdout, the exit status --help gives,
// no output file left behind.

TEST_F(CliTest, ErrorsAreOneLineWithTheirExitStatus) {
  const double f[] = {440.0, 440.0, 440.0};
  const double a[] = {0.3, 0.3, 0.3};
  write_audio(path("mono16k.wav"), 16000, 1, sines(16000, 1, 1600, f, a));
  write_audio(path("stereo48k.wav"), 48000, 2, sines(48000, 2, 4800, f, a));
  write_audio(path("three.wav"), 16000, 3, sines(16000, 3, 1600, f, a));
  write_audio(path("rate96k.wav"), 96000, 1, sines(96000, 1, 9600, f, a));
  std::ofstream(path("text.wav")) << "not audio\n";
  const std::string out = path("out.wav");

  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;  // the whole line after "zir-resample: ", or a part of it
  } cases[] = {
      {{"-r", "8000", path("missing.wav"), out}, 3, "cannot read '" + path("missing.wav") + "'"},
      {{"-r", "8000", path("text.wav"), out}, 3, "cannot read '" + path("text.wav") + "'"},
      {{"-r", "8000", dir_.string(), out}, 3, "is a directory"},
      {{"-r", "8000", path("three.wav"), out},
       4,
       "'" + path("three.wav") + "' has 3 channels; only 1 (mono) and 2 (stereo) are supported"},
      {{"-r", "8000", path("rate96k.wav"), out},
       4,
       "input rate 96000 Hz is not supported; accepted input rates: 8000, 11025, 12000, 16000, "
       "22050, 24000, 32000, 44100, 48000, 64000 Hz"},
      {{"-r", "64000", path("mono16k.wav"), out},
       4,
       "output rate 64000 Hz is not supported; accepted output rates: 8000, 11025, 12000, 16000, "
       "22050, 24000, 32000, 44100, 48000 Hz"},
      {{"-r", "8000", path("mono16k.wav"), path("no/such/dir/out.wav")},
       5,
       "cannot write '" + path("no/such/dir/out.wav") + "'"},
      {{"-r", "8000", path("mono16k.wav"), dir_.string()}, 5, "cannot write"},
      {{"-r", "8000", path("mono16k.wav"), "/dev/full"}, 5, "cannot write '/dev/full'"},
      {{"-r", "24000", "-b", "7", path("stereo48k.wav"), out},
       2,
       "block length 7 is not a multiple of 2, which this converter needs"},
      {{"-r", "8000", "-b", "9", path("stereo48k.wav"), out},
       2,
       "block length 9 is not a multiple of 6, which this converter needs"},
      {{"-r", "8000", "-b", "0", path("mono16k.wav"), out}, 2, "invalid block length '0'"},
      {{"-r", "8000", "-b", "2049", path("mono16k.wav"), out}, 2, "invalid block length '2049'"},
      {{"-r", "8k", path("mono16k.wav"), out}, 2, "invalid output rate '8k'"},
      {{path("mono16k.wav"), out}, 2, "missing output rate (-r RATE); see --help"},
      {{"-r", "8000", path("mono16k.wav")}, 2, "expected INPUT and OUTPUT; see --help"},
      {{"--frobnicate", "-r", "8000", path("mono16k.wav"), out}, 2, "unknown option"},
      {{"-r"}, 2, "needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(one_line(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind("zir-resample: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full")) << "a failed output that is no regular file stays";
}

TEST_F(CliTest, NeverOverwritesTheInput) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  const std::string in = path("in.wav");
  write_audio(in, 16000, 1, sines(16000, 1, 1600, f, a));
  const std::string before = slurp(in);
  fs::create_hard_link(in, path("link.wav"));
  fs::create_symlink(in, path("sym.wav"));
  for (const std::string& target :
       {in, path("link.wav"), path("sym.wav"), (dir_ / "." / "in.wav").string()}) {
    const RunResult r = run({"-r", "8000", in, target});
    EXPECT_EQ(r.exit_code, 5) << target;
    EXPECT_TRUE(one_line(r.err)) << r.err;
    EXPECT_NE(r.err.find("is the input file; it is never overwritten"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(in), before);
  }
}

// Every accepted rate pair: a pair the library converts gives exactly
// round(frames * out / in) frames at the new rate; a pair it refuses is
// reported with the library's refusal, without an output file.
TEST_F(CliTest, EveryAcceptedPairConvertsToTheRoundedLengthOrIsReportedAsRefused) {
  const int rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000};
  const double f[] = {300.0, 500.0};
  const double a[] = {0.4, 0.2};
  for (int in_rate : rates) {
    // 0.1 s and a few frames, so that the last block is short.
    const int64_t frames = in_rate / 10 + 3;
    const std::string in = path("in_" + std::to_string(in_rate) + ".wav");
    write_audio(in, in_rate, 2, sines(in_rate, 2, frames, f, a));
    for (int out_rate : rates) {
      if (out_rate == 64000) continue;
      SCOPED_TRACE(std::to_string(in_rate) + " -> " + std::to_string(out_rate));
      const std::string out = path("out.wav");
      const RunResult r = run({"-q", "-r", std::to_string(out_rate), in, out});
      ResamplerHandle h = ZIR_Resampler_Create(in_rate, out_rate, 2);
      if (h == nullptr) {
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_TRUE(one_line(r.err) || r.err.find("zir-resample: the library does not convert") !=
                                           std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("zir-resample: the library does not convert " +
                             std::to_string(in_rate) + " Hz to " + std::to_string(out_rate) +
                             " Hz with 2 channels (ZIR_Resampler_Create returned NULL)\n"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(out));
        continue;
      }
      ZIR_Resampler_Destroy(h);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out, "") << "-q prints nothing";
      const Audio o = read_audio(out);
      EXPECT_EQ(o.rate, out_rate);
      EXPECT_EQ(o.channels, 2);
      EXPECT_EQ(o.frames(), rounded_length(frames, in_rate, out_rate));
      fs::remove(out);
    }
  }
}

// ---------------------------------------------------------------------------
// Delay and alignment, one pair per kind of converter. The delay --info
// reports is measured: a 100 Hz sine (a period longer than twice any delay)
// through the raw stream, fitted by least squares against sine and cosine
// at the output rate, which is the cross-correlation with the two.

struct Pair {
  int in_rate;
  int out_rate;
  int channels;
  const char* kind;  // engine expected: "integer-ratio", "polyphase" or "linear"
};

void PrintTo(const Pair& p, std::ostream* os) {
  *os << p.in_rate << " -> " << p.out_rate << " Hz, " << p.channels << " channel(s)";
}

std::string pair_name(const ::testing::TestParamInfo<Pair>& p) {
  return std::to_string(p.param.in_rate) + "_to_" + std::to_string(p.param.out_rate) +
         (p.param.channels == 2 ? "_stereo" : "_mono");
}

class CliPairTest : public CliTest, public ::testing::WithParamInterface<Pair> {};

TEST_P(CliPairTest, DelayMatchesInfoAndOutputIsAlignedWithTheInput) {
  const Pair p = GetParam();
  ResamplerHandle h = ZIR_Resampler_Create(p.in_rate, p.out_rate, p.channels);
  if (h == nullptr) {
    GTEST_SKIP() << "the library does not convert this pair yet";
  }
  const res::SharedHeader hdr = res::read_header(h);
  const bool linear = hdr.engine_kind != res::kEngineRatio &&
                      static_cast<const NewResamplerState*>(h)->use_linear != 0;
  const int32_t taps = static_cast<const NewResamplerState*>(h)->taps;
  ZIR_Resampler_Destroy(h);

  // 1 s and 5 frames; channel 1 carries another frequency and level, so a
  // mix-up of the channels shows.
  const double freq[] = {100.0, 150.0};
  const double amp[] = {0.5, 0.25};
  const int64_t frames = p.in_rate + 5;
  const std::string in = path("in.wav");
  write_audio(in, p.in_rate, p.channels, sines(p.in_rate, p.channels, frames, freq, amp));

  const RunResult info_run = run({"--info", "-r", std::to_string(p.out_rate), in});
  ASSERT_EQ(info_run.exit_code, 0) << info_run.err;
  auto info = parse_info(info_run.out);
  const std::string engine = info["engine"];
  if (hdr.engine_kind == res::kEngineRatio) {
    EXPECT_EQ(engine.rfind("integer-ratio", 0), 0u) << engine;
  } else if (linear) {
    EXPECT_EQ(engine.rfind("linear", 0), 0u) << engine;
  } else {
    EXPECT_EQ(engine, "polyphase");
    EXPECT_EQ(info["taps"].rfind(std::to_string(taps) + " taps per phase", 0), 0u) << info["taps"];
    const std::string& row = info["row"];
    // "good row 19 (44100 -> 48000 Hz), coefficients RES_g_res_11_12_good_filttab",
    // "mid table, coefficients g_res_8_11_mid_filttab from libmulo_RES_ext.so", ...
    const std::size_t coef = row.find(", coefficients ");
    ASSERT_NE(coef, std::string::npos) << row;
    const std::string where = row.substr(0, coef);
    const std::string name = row.substr(coef + 15);
    const bool good = where.rfind("good ", 0) == 0;
    EXPECT_TRUE(good || where.rfind("mid ", 0) == 0) << row;
    if (good) {
      EXPECT_EQ(name.rfind("RES_g_res_", 0), 0u) << row;
      EXPECT_EQ(name.substr(name.size() - 13), "_good_filttab") << row;
    } else {
      EXPECT_EQ(name.rfind("g_res_", 0), 0u) << row;
      EXPECT_EQ(name.substr(name.size() - 36), "_mid_filttab from libmulo_RES_ext.so") << row;
    }
  }
  if (std::string(p.kind) != "polyphase" || !linear) {
    // A polyphase pair may fall back to the linear converter when its
    // coefficient table lives in the absent external library.
    EXPECT_EQ(engine.rfind(p.kind, 0), 0u) << engine;
  }
  const int g = std::gcd(p.in_rate, p.out_rate);
  EXPECT_EQ(info["L/M"], std::to_string(p.out_rate / g) + "/" + std::to_string(p.in_rate / g));
  const double latency = std::stod(info["latency"]);

  const RunResult raw_run = run({"-q", "--raw", "-r", std::to_string(p.out_rate), in, path("raw.wav")});
  ASSERT_EQ(raw_run.exit_code, 0) << raw_run.err;
  const RunResult al_run = run({"-r", std::to_string(p.out_rate), in, path("aligned.wav")});
  ASSERT_EQ(al_run.exit_code, 0) << al_run.err;
  EXPECT_NE(al_run.out.find(" frames -> " + path("aligned.wav")), std::string::npos) << al_run.out;
  const Audio raw = read_audio(path("raw.wav"));
  const Audio al = read_audio(path("aligned.wav"));
  ASSERT_EQ(al.channels, p.channels);
  ASSERT_EQ(al.rate, p.out_rate);
  const int64_t n_out = rounded_length(frames, p.in_rate, p.out_rate);
  ASSERT_EQ(al.frames(), n_out);

  // The aligned stream is the raw one without its first round(latency)
  // frames, value for value.
  const int64_t drop = std::llround(latency);
  const int64_t common = std::min<int64_t>(al.frames(), raw.frames() - drop);
  ASSERT_GT(common, n_out * 9 / 10);
  for (int64_t i = 0; i < common * p.channels; ++i) {
    ASSERT_EQ(al.samples[static_cast<std::size_t>(i)],
              raw.samples[static_cast<std::size_t>(i + drop * p.channels)])
        << "value " << i;
  }

  // Measured over the middle half, away from the start and the end.
  const int64_t k0 = n_out / 4;
  const int64_t k1 = 3 * n_out / 4;
  for (int c = 0; c < p.channels; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    const double w = 2.0 * kPi * freq[c] / p.out_rate;
    const SineFit fr = fit_sine(raw.samples, p.channels, c, w, k0, k1);
    EXPECT_NEAR(fr.delay, latency, 0.02) << "raw stream";
    EXPECT_NEAR(fr.amplitude, amp[c], 0.01 * amp[c]);
    const SineFit fa = fit_sine(al.samples, p.channels, c, w, k0, k1);
    EXPECT_NEAR(fa.delay, latency - static_cast<double>(drop), 0.02) << "aligned stream";
    EXPECT_LE(std::fabs(fa.delay), 0.52);
  }

  // Sample by sample against the ideal sine at the output rate, shifted by
  // the fraction of a frame that whole frames cannot remove: within 1 % of
  // the sine's level, from just after the start to just before the end.
  const double residual = latency - static_cast<double>(drop);
  const int64_t edge = static_cast<int64_t>(std::ceil(2.0 * latency)) + 8 + (linear ? 0 : 2 * taps);
  for (int c = 0; c < p.channels; ++c) {
    double err2 = 0, ref2 = 0;
    for (int64_t k = edge; k < n_out - edge; ++k) {
      const double ideal =
          32767.0 * amp[c] * std::sin(2.0 * kPi * freq[c] * (static_cast<double>(k) - residual) / p.out_rate);
      const double e = al.samples[static_cast<std::size_t>(k * p.channels + c)] - ideal;
      err2 += e * e;
      ref2 += ideal * ideal;
    }
    EXPECT_LT(std::sqrt(err2 / ref2), 0.01) << "channel " << c;
  }

  // Another block length gives the same stream.
  const int32_t granularity = std::stoi(info["block"].substr(info["block"].find("multiple of ") + 12));
  const RunResult b_run = run({"-q", "-b", std::to_string(granularity * 37), "-r",
                               std::to_string(p.out_rate), in, path("blocks.wav")});
  ASSERT_EQ(b_run.exit_code, 0) << b_run.err;
  EXPECT_EQ(read_audio(path("blocks.wav")).samples, al.samples);
}

INSTANTIATE_TEST_SUITE_P(
    EngineKinds, CliPairTest,
    ::testing::Values(Pair{8000, 8000, 1, "integer-ratio"}, Pair{44100, 44100, 2, "integer-ratio"},
                      Pair{8000, 16000, 1, "integer-ratio"}, Pair{16000, 8000, 2, "integer-ratio"},
                      Pair{8000, 32000, 2, "integer-ratio"}, Pair{44100, 11025, 1, "integer-ratio"},
                      Pair{8000, 48000, 1, "integer-ratio"}, Pair{48000, 8000, 2, "integer-ratio"},
                      Pair{44100, 48000, 2, "polyphase"}, Pair{8000, 12000, 1, "polyphase"},
                      Pair{16000, 48000, 1, "polyphase"}, Pair{8000, 11025, 1, "polyphase"},
                      Pair{48000, 44100, 1, "linear"}, Pair{44100, 8000, 2, "linear"},
                      Pair{64000, 48000, 1, "linear"}),
    pair_name);

// ---------------------------------------------------------------------------
// --info for each kind of converter, with the default block of 10 ms rounded
// down to what the converter takes.

TEST_F(CliTest, InfoDescribesTheConverter) {
  struct Case {
    int in_rate, out_rate, channels;
    const char* text;
  } cases[] = {
      {48000, 8000, 2,
       "pair:     48000 -> 8000 Hz, 2 channels\n"
       "engine:   integer-ratio 6x1 (RatioMode 6)\n"
       "row:      rule row 18 (48000 -> 8000 Hz)\n"
       "taps:     48 taps, step 6\n"
       "L/M:      1/6\n"
       "latency:  4.0833 output frames\n"
       "block:    480 frames (10 ms of input), multiple of 6\n"},
      {11025, 22050, 1,
       "pair:     11025 -> 22050 Hz, 1 channel\n"
       "engine:   integer-ratio 1x2 (RatioMode 1)\n"
       "row:      rule row 4 (11025 -> 22050 Hz)\n"
       "taps:     2 phases x 32 taps\n"
       "L/M:      2/1\n"
       "latency:  33.5000 output frames\n"
       "block:    110 frames (10 ms of input), multiple of 1\n"},
      {44100, 11025, 2,
       "pair:     44100 -> 11025 Hz, 2 channels\n"
       "engine:   integer-ratio 4x1 (RatioMode 4)\n"
       "row:      rule row 16 (44100 -> 11025 Hz)\n"
       "taps:     30 taps, step 4\n"
       "L/M:      1/4\n"
       "latency:  3.8750 output frames\n"
       "block:    440 frames (10 ms of input), multiple of 4\n"},
      {12000, 48000, 2,
       "pair:     12000 -> 48000 Hz, 2 channels\n"
       "engine:   integer-ratio 1x4 (RatioMode 3)\n"
       "row:      rule row 7 (12000 -> 48000 Hz)\n"
       "taps:     4 phases x 8 taps\n"
       "L/M:      4/1\n"
       "latency:  19.5000 output frames\n"
       "block:    120 frames (10 ms of input), multiple of 2\n"},
      {22050, 22050, 1,
       "pair:     22050 -> 22050 Hz, 1 channel\n"
       "engine:   integer-ratio 1:1 (RatioMode 0)\n"
       "row:      equal rates (no rule row)\n"
       "taps:     none (copy)\n"
       "L/M:      1/1\n"
       "latency:  0.0000 output frames\n"
       "block:    220 frames (10 ms of input), multiple of 1\n"},
      {44100, 48000, 2,
       "pair:     44100 -> 48000 Hz, 2 channels\n"
       "engine:   polyphase\n"
       "row:      good row 19 (44100 -> 48000 Hz), coefficients RES_g_res_11_12_good_filttab\n"
       "taps:     16 taps per phase, 160 phases\n"
       "L/M:      160/147\n"
       "latency:  17.4116 output frames\n"
       "block:    440 frames (10 ms of input), multiple of 2\n"},
      // The halved pair of row 0 comes before the exact row 11.
      {16000, 24000, 1,
       "pair:     16000 -> 24000 Hz, 1 channel\n"
       "engine:   polyphase\n"
       "row:      good row 0 (8000 -> 12000 Hz), coefficients RES_g_res_8_12_good_filttab\n"
       "taps:     16 taps per phase, 3 phases\n"
       "L/M:      3/2\n"
       "latency:  23.7500 output frames\n"
       "block:    160 frames (10 ms of input), multiple of 1\n"},
      {48000, 44100, 1,
       "pair:     48000 -> 44100 Hz, 1 channel\n"
       "engine:   linear interpolation (wrapped by the polyphase engine)\n"
       "row:      no table row for this pair\n"
       "taps:     2 taps (a straight line between neighbouring frames)\n"
       "L/M:      147/160\n"
       "latency:  0.9187 output frames\n"
       "block:    480 frames (10 ms of input), multiple of 1\n"},
  };
  const double f[] = {440.0, 440.0};
  const double a[] = {0.3, 0.3};
  for (const Case& c : cases) {
    const std::string in = path("in.wav");
    write_audio(in, c.in_rate, c.channels, sines(c.in_rate, c.channels, 1000, f, a));
    const RunResult r = run({"--info", "-r", std::to_string(c.out_rate), in});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The first line names the file; the rest describes the converter.
    EXPECT_EQ(r.out.rfind("input:    " + in + " (", 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), c.text);
    EXPECT_FALSE(fs::exists(path("out.wav")));
  }
  // A mid row, when the build's libmulo_RES_ext.so is found (as the tool
  // finds it); without it the pair falls back to the linear converter.
  {
    write_audio(path("in.wav"), 8000, 1, sines(8000, 1, 1000, f, a));
    const RunResult r = run({"--info", "-r", "11025", path("in.wav")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto info = parse_info(r.out);
    if (info["engine"] == "polyphase") {
      EXPECT_EQ(info["row"],
                "mid row 0 (8000 -> 11025 Hz), coefficients g_res_8_11_mid_filttab from "
                "libmulo_RES_ext.so");
      EXPECT_EQ(info["taps"], "8 taps per phase, 441 phases");
      EXPECT_EQ(info["L/M"], "441/320");
      EXPECT_EQ(info["latency"], "11.0234 output frames");
    } else {
      EXPECT_EQ(info["engine"], "linear interpolation (wrapped by the polyphase engine)");
      EXPECT_EQ(info["latency"], "1.3781 output frames");
    }
  }
  write_audio(path("in.wav"), 22050, 1, sines(22050, 1, 1000, f, a));
  // With an output name --info converts as well; a block of the user's
  // choice is reported as it is.
  const RunResult r = run({"--info", "-b", "96", "-r", "11025", path("in.wav"), path("out.wav")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("block:    96 frames, multiple of 2\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_audio(path("out.wav")).frames(), 500);
}

// ---------------------------------------------------------------------------
// Formats: any input libsndfile reads; the output format follows the name.

TEST_F(CliTest, ReadsAnyLibsndfileInputAndWritesTheFormatTheNameAsksFor) {
  const double f[] = {1000.0, 700.0};
  const double a[] = {0.5, 0.5};
  const Samples s = sines(16000, 2, 1600, f, a);
  write_audio(path("in.flac"), 16000, 2, s, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  write_audio(path("in_float.wav"), 16000, 2, s, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  struct Case {
    std::string in, out;
    int major;
  } cases[] = {
      {"in.flac", "out.wav", SF_FORMAT_WAV},    {"in.flac", "out.FLAC", SF_FORMAT_FLAC},
      {"in_float.wav", "out.aiff", SF_FORMAT_AIFF}, {"in.flac", "out.aif", SF_FORMAT_AIFF},
      {"in.flac", "out.data", SF_FORMAT_WAV},   {"in.flac", "out", SF_FORMAT_WAV},
  };
  Audio first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + " -> " + c.out);
    const RunResult r = run({"-q", "-r", "32000", path(c.in), path(c.out)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Audio o = read_audio(path(c.out));
    EXPECT_EQ(o.format & SF_FORMAT_TYPEMASK, c.major);
    EXPECT_EQ(o.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(o.rate, 32000);
    EXPECT_EQ(o.frames(), 3200);
    // Every input holds the same 16-bit values, so every output does too.
    if (first.samples.empty()) {
      first = o;
    } else {
      EXPECT_EQ(o.samples, first.samples);
    }
  }
}

TEST_F(CliTest, HelpIsAManualPage) {
  const RunResult r = run({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  for (const char* section : {"NAME\n", "SYNOPSIS\n", "DESCRIPTION\n", "OPTIONS\n", "EXIT STATUS\n",
                              "--rate", "--block", "--info", "--quiet", "--raw"}) {
    EXPECT_NE(r.out.find(section), std::string::npos) << section;
  }
}

// --quality picks the converter level: the default stays what
// ZIR_Resampler_Create makes (a 96 kHz file is refused), high and medium
// serve it, with the engine's facts in --info, and an unknown level is a
// usage error.
TEST_F(CliTest, QualityOption) {
  const double f[] = {1000.0, 440.0, 3000.0};  // one per channel
  const double a[] = {0.5, 0.25, 0.1};
  write_audio(path("q96k.wav"), 96000, 3, sines(96000, 3, 9600, f, a));
  const std::string out = path("q.wav");
  EXPECT_EQ(run({"-r", "44100", path("q96k.wav"), out}).exit_code, 4);
  EXPECT_EQ(run({"--quality", "default", "-r", "44100", path("q96k.wav"), out}).exit_code, 4);
  for (const char* level : {"medium", "high"}) {
    const RunResult r = run({"--quality", level, "--info", "-r", "44100", path("q96k.wav"), out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto info = parse_info(r.out);
    EXPECT_EQ(info["engine"], "high-quality");
    EXPECT_EQ(info["taps"].rfind(std::string(level) + " quality", 0), 0u) << info["taps"];
    EXPECT_EQ(info["L/M"], "147/320");
    const Audio o = read_audio(out);
    EXPECT_EQ(o.rate, 44100);
    EXPECT_EQ(o.channels, 3);
    EXPECT_EQ(o.samples.size(), 4410u * 3);
  }
  const RunResult bad = run({"--quality", "best", "-r", "44100", path("q96k.wav"), out});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("unknown quality 'best'"), std::string::npos);
}

}  // namespace

// --adjust-ppm moves the ratio (medium and high only): 48000 frames at
// +1000 ppm give 48048, time-aligned; a default converter or a value out of
// range is a usage error.
namespace {
TEST_F(CliTest, AdjustPpmOption) {
  const double f[] = {1000.0};
  const double a[] = {0.5};
  write_audio(path("a48k.wav"), 48000, 1, sines(48000, 1, 48000, f, a));
  const std::string out = path("adj.wav");
  const RunResult r = run({"--quality", "medium", "--adjust-ppm", "1000", "-r", "48000",
                           path("a48k.wav"), out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_audio(out).samples.size(), 48048u);
  const RunResult slow = run({"--quality", "high", "--adjust-ppm", "-250.5", "-r", "44100",
                              path("a48k.wav"), out});
  ASSERT_EQ(slow.exit_code, 0) << slow.err;
  EXPECT_EQ(read_audio(out).samples.size(), static_cast<size_t>(std::llround(44100 * (1 - 250.5e-6))));
  EXPECT_EQ(run({"--adjust-ppm", "10", "-r", "44100", path("a48k.wav"), out}).exit_code, 2);
  EXPECT_EQ(run({"--quality", "high", "--adjust-ppm", "10001", "-r", "44100", path("a48k.wav"), out})
                .exit_code,
            2);
}
}  // namespace
