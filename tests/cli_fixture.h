// SPDX-License-Identifier: MIT
// What the tests of zir-resample share: a fixture with its own directory
// that runs the tool and captures what it prints, audio files written and
// read with libsndfile, test signals and the report's parsing.
#ifndef ZIR_CLI_FIXTURE_H
#define ZIR_CLI_FIXTURE_H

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

#include "mulo_res.h"
#include "polyphase/poly_record.h"

namespace zir_cli_test {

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

inline std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::string quote(const std::string& s) {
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
    return capture(cmd);
  }

  // Runs `command` with /bin/sh in the test directory, with the tool's path
  // in $ZIR; stdout and stderr are captured unless the command redirects them.
  RunResult run_shell(const std::string& command) const {
    const std::string script =
        "cd " + quote(dir_.string()) + " && ZIR=" + quote(ZIR_RESAMPLE_EXE) + " && " + command;
    return capture("/bin/sh -c " + quote(script));
  }

  // Runs the shell command line `cmd` with standard input from /dev/null and
  // the two outputs captured.
  RunResult capture(std::string cmd) const {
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
    // Floating-point files as other programs write them: without the peak
    // chunk, which libsndfile would use to scale them back itself.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const sf_count_t frames = static_cast<sf_count_t>(s.size()) / channels;
    const int sub = format & SF_FORMAT_SUBMASK;
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
      // Full scale 1.0: the 16-bit values exactly.
      std::vector<double> d(s.begin(), s.end());
      for (double& v : d) v /= 32768.0;
      EXPECT_EQ(sf_writef_double(f, d.data(), frames), frames);
    } else {
      EXPECT_EQ(sf_writef_short(f, s.data(), frames), frames);
    }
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
    if (info.frames < (sf_count_t{1} << 40)) {
      a.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
      EXPECT_EQ(sf_readf_short(f, a.samples.data(), info.frames), info.frames);
    } else {
      // A stream's header (FLAC written to a pipe) does not say its length.
      Samples block(4096 * static_cast<std::size_t>(info.channels));
      sf_count_t n = 0;
      while ((n = sf_readf_short(f, block.data(), 4096)) > 0) {
        a.samples.insert(a.samples.end(), block.begin(), block.begin() + n * info.channels);
      }
    }
    sf_close(f);
    return a;
  }

  fs::path dir_;
};

// Sines per channel: channel c has frequency freq[c] and amplitude amp[c].
inline Samples sines(int rate, int channels, int64_t frames, const double* freq,
                     const double* amp) {
  Samples s(static_cast<std::size_t>(frames * channels));
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      s[static_cast<std::size_t>(i * channels + c)] = static_cast<int16_t>(std::lround(
          32767.0 * amp[c] * std::sin(2.0 * kPi * freq[c] * static_cast<double>(i) / rate)));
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

inline SineFit fit_sine(const Samples& s, int channels, int c, double w, int64_t k0, int64_t k1) {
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

inline std::map<std::string, std::string> parse_info(const std::string& text) {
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

inline int64_t rounded_length(int64_t frames, int in_rate, int out_rate) {
  return (2 * frames * out_rate + in_rate) / (2 * static_cast<int64_t>(in_rate));
}

inline bool one_line(const std::string& s) {
  return !s.empty() && s.back() == '\n' && s.find('\n') == s.size() - 1;
}

// The tool's temporary outputs (".NAME.zir-XXXXXX") in `dir` and below.
inline std::vector<std::string> temporary_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".zir-") != std::string::npos) names.push_back(name);
  }
  return names;
}

}  // namespace zir_cli_test

#endif
