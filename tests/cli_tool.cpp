// SPDX-License-Identifier: MIT
// The command-line tool zir-resample, run as a program: errors and exit
// codes, output length and time alignment for every kind of engine, the
// measured delay against the one --info reports, and file formats.
#include "cli_fixture.h"

namespace {

using namespace zir_cli_test;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Errors: one line on stderr, nothing on stdout, the exit status --help gives,
// no output file left behind.

TEST_F(CliTest, ErrorsAreOneLineWithTheirExitStatus) {
  // sines() reads freq[c] and amp[c] for each channel c, so these arrays need an entry for every
  // channel of the widest file, here the three of three.wav.
  const double f[] = {440.0, 440.0, 440.0};
  const double a[] = {0.3, 0.3, 0.3};
  write_audio(path("mono16k.wav"), 16000, 1, sines(16000, 1, 1600, f, a));
  write_audio(path("stereo48k.wav"), 48000, 2, sines(48000, 2, 4800, f, a));
  // With --quality default three.wav is refused for its channel count and rate96k.wav for its
  // rate. The high and medium levels convert such files, so the cases that use these two name the
  // level themselves.
  write_audio(path("three.wav"), 16000, 3, sines(16000, 3, 1600, f, a));
  write_audio(path("rate96k.wav"), 96000, 1, sines(96000, 1, 9600, f, a));
  // The file exists and opens but holds no audio. It shares exit status 3 with the missing file,
  // so both ways of failing to read an input are covered.
  std::ofstream(path("text.wav")) << "not audio\n";
  const std::string out = path("out.wav");

  // The statuses in the table fall into four groups: 2 for a command line the tool does not
  // accept, 3 for an input it cannot read, 4 for a rate or channel count the converter does not
  // take, and 5 for an output it cannot write. A new case belongs to the group of its cause.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;  // the whole line after "zir-resample: ", or a part of it
  } cases[] = {
      {{"-r", "8000", path("missing.wav"), out}, 3, "cannot read '" + path("missing.wav") + "'"},
      {{"-r", "8000", path("text.wav"), out}, 3, "cannot read '" + path("text.wav") + "'"},
      {{"-r", "8000", dir_.string(), out}, 3, "is a directory"},
      {{"--quality", "default", "-r", "8000", path("three.wav"), out},
       4,
       "'" + path("three.wav") + "' has 3 channels; only 1 (mono) and 2 (stereo) are supported"},
      {{"--quality", "default", "-r", "8000", path("rate96k.wav"), out},
       4,
       "input rate 96000 Hz is not supported; accepted input rates: 8000, 11025, 12000, 16000, "
       "22050, 24000, 32000, 44100, 48000, 64000 Hz"},
      {{"--quality", "default", "-r", "64000", path("mono16k.wav"), out},
       4,
       "output rate 64000 Hz is not supported; accepted output rates: 8000, 11025, 12000, 16000, "
       "22050, 24000, 32000, 44100, 48000 Hz"},
      {{"-r", "8000", path("mono16k.wav"), path("no/such/dir/out.wav")},
       5,
       "cannot write '" + path("no/such/dir/out.wav") + "'"},
      {{"-r", "8000", path("mono16k.wav"), dir_.string()}, 5, "cannot write"},
      {{"-r", "8000", path("mono16k.wav"), "/dev/full"}, 5, "cannot write '/dev/full'"},
      {{"-r", "8000", path("mono16k.wav"), path("out.mp3")},
       2,
       "'" + path("out.mp3") +
           "': no output format for this extension; accepted: wav, w64, rf64, aiff (aif), au, "
           "caf, flac (or choose one with --format)"},
      {{"-r", "8000", path("mono16k.wav"), path("out.ogg")},
       2,
       "no output format for this extension"},
      {{"-r", "8000", path("mono16k.wav"), path("out.data")},
       2,
       "no output format for this extension"},
      {{"-r", "8000", "--format", "ogg", path("mono16k.wav"), out},
       2,
       "unknown output format 'ogg'; accepted: wav, w64, rf64, aiff (aif), au, caf, flac"},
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
    // rfind with start position 0 can match only at index 0, so this is a test for "starts with".
    // The same idiom is used throughout these tests.
    EXPECT_EQ(r.err.rfind("zir-resample: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // Most cases name this output and none may create it. Because nothing is removed between
    // cases, a file left by one case would also fail the cases after it.
    EXPECT_FALSE(fs::exists(out));
    for (const char* name : {"out.mp3", "out.ogg", "out.data"})
      EXPECT_FALSE(fs::exists(path(name)));
    // The temporary name is a dot, the output's name and a suffix, so for out.wav or out.mp3 it
    // begins with ".out.". Looking for that prefix finds a leftover whatever its random part is.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_NE(entry.path().filename().string().rfind(".out.", 0), 0u)
          << "temporary file left: " << entry.path();
    }
  }
  // This runs after the loop because one of the cases wrote to /dev/full, a device whose writes
  // fail for lack of space. A clean-up that simply unlinked the output name would take the device
  // node away when the tests run as root.
  EXPECT_TRUE(fs::is_character_file("/dev/full"))
      << "a failed output that is no regular file stays";
}

// The four targets are one file under different names: the same path, a hard link, a symbolic link
// and a path with an extra "." in it. Comparing path strings would catch only the first, and
// resolving links would still miss the hard link, so the tool has to recognise the file itself.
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
    // The whole content is compared after each attempt, so opening the target with truncation
    // before noticing that it is the input would fail here even with the right message and status.
    EXPECT_EQ(slurp(in), before);
  }
}

// Every accepted rate pair: a pair the library converts gives exactly
// round(frames * out / in) frames at the new rate; a pair it refuses is
// reported with the library's refusal, without an output file.
TEST_F(CliTest, EveryAcceptedPairConvertsToTheRoundedLengthOrIsReportedAsRefused) {
  // These are the input rates the default converter accepts. 64000 is accepted for input only, so
  // the inner loop skips it as an output rate.
  const int rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000};
  const double f[] = {300.0, 500.0};
  const double a[] = {0.4, 0.2};
  for (int in_rate : rates) {
    // 0.1 s and a few frames, so that the last block is short.
    const int64_t frames = in_rate / 10 + 3;
    // The input is written once per input rate and reused for all output rates, hence the rate in
    // its name.
    const std::string in = path("in_" + std::to_string(in_rate) + ".wav");
    write_audio(in, in_rate, 2, sines(in_rate, 2, frames, f, a));
    for (int out_rate : rates) {
      if (out_rate == 64000) continue;
      SCOPED_TRACE(std::to_string(in_rate) + " -> " + std::to_string(out_rate));
      const std::string out = path("out.wav");
      const RunResult r =
          run({"-q", "--quality", "default", "-r", std::to_string(out_rate), in, out});
      // The library is asked directly whether it converts the pair, so the test holds no list of
      // supported pairs. The tool has to agree with whichever answer comes back.
      ResamplerHandle h = ZIR_Resampler_Create(in_rate, out_rate, 2);
      if (h == nullptr) {
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_TRUE(one_line(r.err) ||
                    r.err.find("zir-resample: the library does not convert") != std::string::npos)
            << r.err;
        // The refusal must give both rates and the channel count in exactly this wording. The
        // search is not tied to the start of the text, so other lines may stand around it.
        EXPECT_NE(r.err.find("zir-resample: the library does not convert " +
                             std::to_string(in_rate) + " Hz to " + std::to_string(out_rate) +
                             " Hz with 2 channels (ZIR_Resampler_Create returned NULL)\n"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(out));
        continue;
      }
      // The handle served only as a yes or no answer; the audio under test comes from the tool's
      // own run.
      ZIR_Resampler_Destroy(h);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out, "") << "-q prints nothing";
      const Audio o = read_audio(out);
      EXPECT_EQ(o.rate, out_rate);
      EXPECT_EQ(o.channels, 2);
      // For 8000 -> 11025 Hz the input has 803 frames and 803 * 11025 / 8000 is 1106.63, so 1107
      // frames are expected. rounded_length gets this in integers: (2 * 803 * 11025 + 8000) /
      // 16000 = 1107.
      EXPECT_EQ(o.frames(), rounded_length(frames, in_rate, out_rate));
      // The output has to go before the next pair, because a refused pair is checked for having no
      // output file and a leftover would look like one.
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
  // pair_name and the signal arrays of the test allow for 1 or 2 here: any value but 2 is named
  // "_mono", and there are frequencies and levels for two channels only.
  int channels;
  const char* kind;  // engine expected: "integer ratio", "polyphase" or "linear"
};

// Googletest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Pair. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Pair& p, std::ostream* os) {
  *os << p.in_rate << " -> " << p.out_rate << " Hz, " << p.channels << " channel(s)";
}

// Googletest requires parameter names to be unique and made of letters, digits and underscores,
// which rules out the text of PrintTo. Pair{44100, 48000, 2, ...} becomes "44100_to_48000_stereo".
std::string pair_name(const ::testing::TestParamInfo<Pair>& p) {
  return std::to_string(p.param.in_rate) + "_to_" + std::to_string(p.param.out_rate) +
         (p.param.channels == 2 ? "_stereo" : "_mono");
}

// The fixture supplies the run and file helpers, the second base the parameter. SetUp runs for
// each pair, so the fixed file names in the test never meet those of another pair.
class CliPairTest : public CliTest, public ::testing::WithParamInterface<Pair> {};

// The test takes the engine's facts from the library, checks the --info text against them, and
// then uses the reported delay as the reference for the audio. It compares the raw with the
// aligned stream, fits sines to both, measures the aligned one against an ideal sine and repeats
// the conversion with another block length.
TEST_P(CliPairTest, DelayMatchesInfoAndOutputIsAlignedWithTheInput) {
  const Pair p = GetParam();
  ResamplerHandle h = ZIR_Resampler_Create(p.in_rate, p.out_rate, p.channels);
  if (h == nullptr) {
    GTEST_SKIP() << "the library does not convert this pair yet";
  }
  // What the test needs from the converter is copied into local values here, because the handle is
  // destroyed before the tool is run.
  const res::SharedHeader hdr = res::read_header(h);
  // The engine kind is tested first, so the use_linear flag is consulted only when the engine is
  // not the integer ratio one.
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

  // No output name is given, so this run only describes the converter. The conversions follow as
  // separate runs.
  const RunResult info_run =
      run({"--quality", "default", "--info", "-r", std::to_string(p.out_rate), in});
  ASSERT_EQ(info_run.exit_code, 0) << info_run.err;
  // The map is not const because operator[] inserts missing keys. A line absent from the report
  // thus reads as an empty string and fails the comparison that uses it.
  auto info = parse_info(info_run.out);
  const std::string engine = info["engine"];
  if (hdr.engine_kind == res::kEngineRatio) {
    EXPECT_EQ(engine.rfind("integer ratio", 0), 0u) << engine;
  } else if (linear) {
    EXPECT_EQ(engine, "linear interpolation");
    EXPECT_EQ(info["table"], "none");
  } else {
    EXPECT_EQ(engine, "polyphase");
    // Only the start of the line is compared, since the number of phases follows the taps in the
    // same text.
    EXPECT_EQ(info["taps"].rfind(std::to_string(taps) + " taps per phase", 0), 0u) << info["taps"];
    // "built-in, made for 8000 -> 12000 Hz, used here at twice those rates
    // (same ratio)", "from libmulo_RES_ext.so, made for 8000 -> 11025 Hz
    // (this pair)": the rates named are the pair's, halved or quartered.
    const std::string& table = info["table"];
    // This position splits the line in two: before it stands where the table comes from, after it
    // the two rates that sscanf reads.
    const std::size_t made = table.find(", made for ");
    ASSERT_NE(made, std::string::npos) << table;
    const std::string source = table.substr(0, made);
    EXPECT_TRUE(source == "built-in" || source == "from libmulo_RES_ext.so") << table;
    int table_in = 0, table_out = 0;
    ASSERT_EQ(std::sscanf(table.c_str() + made, ", made for %d -> %d Hz", &table_in, &table_out), 2)
        << table;
    // For 16000 -> 24000 Hz served by the table made for 8000 -> 12000 Hz the factor is 2, and
    // 8000 * 2 and 12000 * 2 give the pair back. Multiplying back matters because the integer
    // division would hide a remainder, and the output rate must scale by the same factor as the
    // input rate.
    const int factor = p.in_rate / table_in;
    EXPECT_EQ(table_in * factor, p.in_rate) << table;
    EXPECT_EQ(table_out * factor, p.out_rate) << table;
    const char* words = factor == 1   ? " Hz (this pair)"
                        : factor == 2 ? " Hz, used here at twice those rates (same ratio)"
                                      : " Hz, used here at 4 times those rates (same ratio)";
    EXPECT_NE(table.find(words), std::string::npos) << table;
  }
  // The check against the expected kind is left out in one situation only: a pair listed as
  // polyphase for which the library chose the linear converter. Pairs listed as integer ratio or
  // linear are always held to their kind.
  if (std::string(p.kind) != "polyphase" || !linear) {
    // A polyphase pair may fall back to the linear converter when its
    // coefficient table lives in the absent external library.
    EXPECT_EQ(engine.rfind(p.kind, 0), 0u) << engine;
  }
  // For 44100 -> 48000 Hz the common divisor is 300, which gives L/M = 160/147.
  const int g = std::gcd(p.in_rate, p.out_rate);
  EXPECT_EQ(info["L/M"], std::to_string(p.out_rate / g) + "/" + std::to_string(p.in_rate / g));
  // stod takes the leading number and ignores the words after it. The report gives four decimals,
  // far finer than the tolerance of 0.02 frames used below.
  const double latency = std::stod(info["delay"]);

  // --raw keeps the converter's delay in the output. The next run leaves it out and gets the
  // aligned stream, so the two files differ only in where they begin and end.
  const RunResult raw_run = run({"-q", "--quality", "default", "--raw", "-r",
                                 std::to_string(p.out_rate), in, path("raw.wav")});
  ASSERT_EQ(raw_run.exit_code, 0) << raw_run.err;
  const RunResult al_run =
      run({"--quality", "default", "-r", std::to_string(p.out_rate), in, path("aligned.wav")});
  ASSERT_EQ(al_run.exit_code, 0) << al_run.err;
  EXPECT_NE(al_run.out.find(" frames -> " + path("aligned.wav")), std::string::npos) << al_run.out;
  const Audio raw = read_audio(path("raw.wav"));
  const Audio al = read_audio(path("aligned.wav"));
  ASSERT_EQ(al.channels, p.channels);
  ASSERT_EQ(al.rate, p.out_rate);
  const int64_t n_out = rounded_length(frames, p.in_rate, p.out_rate);
  // This stops the test on a mismatch, because the loops below use n_out as a bound when they
  // index the aligned samples.
  ASSERT_EQ(al.frames(), n_out);

  // The aligned stream is the raw one without its first round(latency)
  // frames, value for value.
  const int64_t drop = std::llround(latency);
  // A delay of 17.4116 frames gives a drop of 17. The raw stream need not reach as far as the
  // aligned one once its first frames are taken off, so only the part that both have is compared.
  const int64_t common = std::min<int64_t>(al.frames(), raw.frames() - drop);
  // At least nine tenths of the output must overlap, otherwise a short raw file would let the
  // comparison pass on very little audio.
  ASSERT_GT(common, n_out * 9 / 10);
  for (int64_t i = 0; i < common * p.channels; ++i) {
    // The samples are interleaved, so skipping whole frames means an offset of drop * channels
    // values. It stops at the first difference instead of reporting every later one.
    ASSERT_EQ(al.samples[static_cast<std::size_t>(i)],
              raw.samples[static_cast<std::size_t>(i + drop * p.channels)])
        << "value " << i;
  }

  // Measured over the middle half, away from the start and the end.
  const int64_t k0 = n_out / 4;
  // For 48005 output frames the fit covers frames 12001 up to 36003, where neither the start-up of
  // the filter nor the end of the input has an influence.
  const int64_t k1 = 3 * n_out / 4;
  for (int c = 0; c < p.channels; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    // This is the angle per output frame. fit_sine gives the delay only within half a period,
    // which for 100 Hz at 48000 Hz means 240 frames either way, so a low frequency is needed to
    // read the delay without ambiguity.
    const double w = 2.0 * kPi * freq[c] / p.out_rate;
    const SineFit fr = fit_sine(raw.samples, p.channels, c, w, k0, k1);
    EXPECT_NEAR(fr.delay, latency, 0.02) << "raw stream";
    // The level may be off by 1 % of the channel's own amplitude. As the channels have different
    // levels and frequencies, a swap would fail both here and in the delay.
    EXPECT_NEAR(fr.amplitude, amp[c], 0.01 * amp[c]);
    const SineFit fa = fit_sine(al.samples, p.channels, c, w, k0, k1);
    // Only whole frames can be dropped, so a fraction stays: 17.4116 - 17 leaves 0.4116 frames.
    // The remainder is negative when the delay was rounded up.
    EXPECT_NEAR(fa.delay, latency - static_cast<double>(drop), 0.02) << "aligned stream";
    // Rounding to whole frames leaves at most half a frame, and the 0.02 on top is the tolerance
    // of the measurement.
    EXPECT_LE(std::fabs(fa.delay), 0.52);
  }

  // Sample by sample against the ideal sine at the output rate, shifted by
  // the fraction of a frame that whole frames cannot remove: within 1 % of
  // the sine's level, from just after the start to just before the end.
  const double residual = latency - static_cast<double>(drop);
  // The margin grows with the delay and with the filter's length. A polyphase pair with a delay of
  // 17.4116 and 16 taps leaves out 35 + 8 + 32 = 75 frames at each end; a linear one with a delay
  // of 0.9187 leaves out 2 + 8 = 10.
  const int64_t edge = static_cast<int64_t>(std::ceil(2.0 * latency)) + 8 + (linear ? 0 : 2 * taps);
  for (int c = 0; c < p.channels; ++c) {
    double err2 = 0, ref2 = 0;
    for (int64_t k = edge; k < n_out - edge; ++k) {
      // The ideal sine is delayed by the same residual as the aligned stream. Without that shift
      // the fraction of a frame would itself count as an error.
      const double ideal =
          32767.0 * amp[c] *
          std::sin(2.0 * kPi * freq[c] * (static_cast<double>(k) - residual) / p.out_rate);
      const double e = al.samples[static_cast<std::size_t>(k * p.channels + c)] - ideal;
      err2 += e * e;
      ref2 += ideal * ideal;
    }
    // This is the RMS error relative to the RMS of the sine over the same frames. Unlike the fit,
    // which sees only the one frequency, it also takes in noise, distortion and single wrong
    // samples.
    EXPECT_LT(std::sqrt(err2 / ref2), 0.01) << "channel " << c;
  }

  // Another block length gives the same stream.
  const std::string& block = info["block"];
  // The granularity comes from the tool's own text. The 14 is the length of "a multiple of ", so
  // stoi starts at the number.
  const int32_t granularity = block.find("any length") != std::string::npos
                                  ? 1
                                  : std::stoi(block.substr(block.find("a multiple of ") + 14));
  // Multiplying by 37 gives a length the converter accepts as it is, such as 37, 74 or 222 frames,
  // and one that differs from the default of 10 ms. The blocks therefore end at other places in
  // the signal.
  const RunResult b_run = run({"-q", "--quality", "default", "-b", std::to_string(granularity * 37),
                               "-r", std::to_string(p.out_rate), in, path("blocks.wav")});
  ASSERT_EQ(b_run.exit_code, 0) << b_run.err;
  EXPECT_EQ(read_audio(path("blocks.wav")).samples, al.samples);
}

// The kind is what the library picks and does not follow from the rates alone: 16000 -> 48000 Hz
// is a whole ratio of 3 and is still listed as polyphase. Each kind appears with one and with two
// channels, except that the polyphase row for two channels is the single pair 44100 -> 48000 Hz.
INSTANTIATE_TEST_SUITE_P(
    EngineKinds, CliPairTest,
    ::testing::Values(Pair{8000, 8000, 1, "integer ratio"}, Pair{44100, 44100, 2, "integer ratio"},
                      Pair{8000, 16000, 1, "integer ratio"}, Pair{16000, 8000, 2, "integer ratio"},
                      Pair{8000, 32000, 2, "integer ratio"}, Pair{44100, 11025, 1, "integer ratio"},
                      Pair{8000, 48000, 1, "integer ratio"}, Pair{48000, 8000, 2, "integer ratio"},
                      Pair{44100, 48000, 2, "polyphase"}, Pair{8000, 12000, 1, "polyphase"},
                      Pair{16000, 48000, 1, "polyphase"}, Pair{8000, 11025, 1, "polyphase"},
                      Pair{48000, 44100, 1, "linear"}, Pair{44100, 8000, 2, "linear"},
                      Pair{64000, 48000, 1, "linear"}),
    pair_name);

// ---------------------------------------------------------------------------
// --info for each kind of converter, with the default block of 10 ms rounded
// down to what the converter takes.

TEST_F(CliTest, InfoDescribesTheConverter) {
  // The text is the full report after its first line, spacing included, so a change in the tool's
  // wording has to be made here too. The block shows the rounding: 10 ms at 44100 Hz are 441
  // frames, which become 440 where a multiple of 2 or 4 is needed, and 110.25 frames at 11025 Hz
  // become 110.
  struct Case {
    int in_rate, out_rate, channels;
    const char* text;
  } cases[] = {
      {48000, 8000, 2,
       "pair:     48000 -> 8000 Hz, 2 channels\n"
       "engine:   integer ratio, decimation by 6\n"
       "table:    built-in\n"
       "taps:     48 taps, step 6\n"
       "L/M:      1/6\n"
       "delay:    4.0833 output frames\n"
       "block:    480 frames (10 ms of input), a multiple of 6\n"},
      {11025, 22050, 1,
       "pair:     11025 -> 22050 Hz, 1 channel\n"
       "engine:   integer ratio, interpolation by 2\n"
       "table:    built-in\n"
       "taps:     2 phases x 32 taps\n"
       "L/M:      2/1\n"
       "delay:    33.5000 output frames\n"
       "block:    110 frames (10 ms of input), any length\n"},
      {44100, 11025, 2,
       "pair:     44100 -> 11025 Hz, 2 channels\n"
       "engine:   integer ratio, decimation by 4\n"
       "table:    built-in\n"
       "taps:     30 taps, step 4\n"
       "L/M:      1/4\n"
       "delay:    3.8750 output frames\n"
       "block:    440 frames (10 ms of input), a multiple of 4\n"},
      {12000, 48000, 2,
       "pair:     12000 -> 48000 Hz, 2 channels\n"
       "engine:   integer ratio, interpolation by 4\n"
       "table:    built-in\n"
       "taps:     4 phases x 8 taps\n"
       "L/M:      4/1\n"
       "delay:    19.5000 output frames\n"
       "block:    120 frames (10 ms of input), a multiple of 2\n"},
      {22050, 22050, 1,
       "pair:     22050 -> 22050 Hz, 1 channel\n"
       "engine:   integer ratio, copy (equal rates)\n"
       "table:    none\n"
       "taps:     none (copy)\n"
       "L/M:      1/1\n"
       "delay:    0.0000 output frames\n"
       "block:    220 frames (10 ms of input), any length\n"},
      {44100, 48000, 2,
       "pair:     44100 -> 48000 Hz, 2 channels\n"
       "engine:   polyphase\n"
       "table:    built-in, made for 44100 -> 48000 Hz (this pair)\n"
       "taps:     16 taps per phase, 160 phases\n"
       "L/M:      160/147\n"
       "delay:    17.4116 output frames\n"
       "block:    440 frames (10 ms of input), a multiple of 2\n"},
      // The halved pair of row 0 comes before the exact row 11.
      {16000, 24000, 1,
       "pair:     16000 -> 24000 Hz, 1 channel\n"
       "engine:   polyphase\n"
       "table:    built-in, made for 8000 -> 12000 Hz, used here at twice those rates (same "
       "ratio)\n"
       "taps:     16 taps per phase, 3 phases\n"
       "L/M:      3/2\n"
       "delay:    23.7500 output frames\n"
       "block:    160 frames (10 ms of input), any length\n"},
      {48000, 44100, 1,
       "pair:     48000 -> 44100 Hz, 1 channel\n"
       "engine:   linear interpolation\n"
       "table:    none\n"
       "taps:     2 taps (a straight line between neighbouring frames)\n"
       "L/M:      147/160\n"
       "delay:    0.9187 output frames\n"
       "block:    480 frames (10 ms of input), any length\n"},
  };
  const double f[] = {440.0, 440.0};
  const double a[] = {0.3, 0.3};
  for (const Case& c : cases) {
    const std::string in = path("in.wav");
    write_audio(in, c.in_rate, c.channels, sines(c.in_rate, c.channels, 1000, f, a));
    const RunResult r =
        run({"--quality", "default", "--info", "-r", std::to_string(c.out_rate), in});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The first line names the file; the rest describes the converter.
    EXPECT_EQ(r.out.rfind("input:    " + in + " (", 0), 0u) << r.out;
    // The first line depends on the test directory and is checked by its beginning alone.
    // Everything after the first line break must match the table exactly.
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), c.text);
    EXPECT_FALSE(fs::exists(path("out.wav")));
  }
  // A mid row, when the build's libmulo_RES_ext.so is found (as the tool
  // finds it); without it the pair falls back to the linear converter.
  {
    write_audio(path("in.wav"), 8000, 1, sines(8000, 1, 1000, f, a));
    const RunResult r = run({"--quality", "default", "--info", "-r", "11025", path("in.wav")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto info = parse_info(r.out);
    // Both outcomes are accepted, because the external table may or may not be found where the
    // tests run. Each branch then fixes the values that belong to its engine.
    if (info["engine"] == "polyphase") {
      EXPECT_EQ(info["table"], "from libmulo_RES_ext.so, made for 8000 -> 11025 Hz (this pair)");
      EXPECT_EQ(info["taps"], "8 taps per phase, 441 phases");
      EXPECT_EQ(info["L/M"], "441/320");
      EXPECT_EQ(info["delay"], "11.0234 output frames");
    } else {
      EXPECT_EQ(info["engine"], "linear interpolation");
      // The linear converter's delay is one input frame counted in output frames: 11025 / 8000 =
      // 1.3781. The 0.9187 of the 48000 -> 44100 Hz case comes from the same ratio.
      EXPECT_EQ(info["delay"], "1.3781 output frames");
    }
    // Nothing internal shows: no enum, row index or symbol names.
    for (const char* internal : {"RatioMode", "row ", "g_res_", "filttab", "multiple of 1"}) {
      EXPECT_EQ(r.out.find(internal), std::string::npos) << internal << " in\n" << r.out;
    }
  }
  write_audio(path("in.wav"), 22050, 1, sines(22050, 1, 1000, f, a));
  // With an output name --info converts as well; a block of the user's
  // choice is reported as it is.
  const RunResult r = run({"--quality", "default", "--info", "-b", "96", "-r", "11025",
                           path("in.wav"), path("out.wav")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // 96 is already a multiple of 2, so it is kept, and the text leaves out "10 ms of input", which
  // goes with the default length only.
  EXPECT_NE(r.out.find("block:    96 frames, a multiple of 2\n"), std::string::npos) << r.out;
  // The engine is described once, by --info; the report adds what was done.
  EXPECT_EQ(r.out.find("decimation by 2"), r.out.rfind("decimation by 2")) << r.out;
  // The delay of 8.25 frames is rounded to the 8 whole frames that are dropped, the same rounding
  // the alignment test uses.
  EXPECT_NE(r.out.find("delay 8.25 output frames: dropped the first 8 frames"), std::string::npos)
      << r.out;
  EXPECT_EQ(read_audio(path("out.wav")).frames(), 500);
}

// ---------------------------------------------------------------------------
// Formats: any input libsndfile reads; the output format follows the name.

TEST_F(CliTest, ReadsAnyLibsndfileInputAndWritesTheFormatTheNameAsksFor) {
  const double f[] = {1000.0, 700.0};
  const double a[] = {0.5, 0.5};
  const Samples s = sines(16000, 2, 1600, f, a);
  write_audio(path("in.flac"), 16000, 2, s, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  // write_audio stores the 16-bit values divided by 32768, which a float holds exactly. This input
  // therefore carries the same signal as the FLAC file.
  write_audio(path("in_float.wav"), 16000, 2, s, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // Besides one name per container, the rows cover an extension in capitals, the short form "aif",
  // and a name without an extension, which gives WAV. An unknown extension is different: it is
  // refused as a usage error.
  struct Case {
    std::string in, out;
    int major;
  } cases[] = {
      {"in.flac", "out.wav", SF_FORMAT_WAV},
      {"in.flac", "out.FLAC", SF_FORMAT_FLAC},
      {"in_float.wav", "out.aiff", SF_FORMAT_AIFF},
      {"in.flac", "out.aif", SF_FORMAT_AIFF},
      {"in.flac", "out", SF_FORMAT_WAV},
      {"in.flac", "out.w64", SF_FORMAT_W64},
      {"in.flac", "out.rf64", SF_FORMAT_RF64},
      {"in.flac", "out.au", SF_FORMAT_AU},
      {"in.flac", "out.caf", SF_FORMAT_CAF},
  };
  Audio first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + " -> " + c.out);
    const RunResult r = run({"-q", "-r", "32000", path(c.in), path(c.out)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Audio o = read_audio(path(c.out));
    EXPECT_EQ(o.format & SF_FORMAT_TYPEMASK, c.major);
    // The output has 16-bit samples in every container, for the float input as well.
    EXPECT_EQ(o.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(o.rate, 32000);
    EXPECT_EQ(o.frames(), 3200);
    // Every input holds the same 16-bit values, so every output does too.
    if (first.samples.empty()) {
      // The first case's output becomes the reference for the others, so the containers are
      // compared with each other and not with a stored result.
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

// ---------------------------------------------------------------------------
// Input sample formats, clipping and short files.

TEST_F(CliTest, WideAndFloatInputConvertsLikeTheSame16BitSignalWithANote) {
  const double f[] = {1000.0, 700.0};
  const double a[] = {0.5, 0.5};  // -6 dBFS
  const Samples s = sines(16000, 2, 1600, f, a);
  write_audio(path("in16.wav"), 16000, 2, s);
  struct Case {
    // The name decides nothing about how the input is written; the format field does. The
    // extension only has to suit the reader of the test.
    const char* name;
    int format;
    const char* note;  // "" for none
  } cases[] = {
      {"in16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ""},
      {"in24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24,
       "has 24-bit samples; they were rounded to 16 bits"},
      {"in32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32,
       "has 32-bit samples; they were rounded to 16 bits"},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       "has 32-bit float samples; they were rounded to 16 bits"},
      {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE,
       "has 64-bit float samples; they were rounded to 16 bits"},
      {"float.au", SF_FORMAT_AU | SF_FORMAT_FLOAT,
       "has 32-bit float samples; they were rounded to 16 bits"},
  };
  ASSERT_EQ(run({"-q", "-r", "32000", path("in16.wav"), path("ref.wav")}).exit_code, 0);
  const Audio ref = read_audio(path("ref.wav"));
  ASSERT_EQ(ref.frames(), 3200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_audio(path(c.name), 16000, 2, s, c.format);
    const RunResult r = run({"-r", "32000", path(c.name), path("out.wav")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Equality is exact because each of these formats can hold the 16-bit values without loss, so
    // rounding them back to 16 bits returns the original samples.
    EXPECT_EQ(read_audio(path("out.wav")).samples, ref.samples);
    if (*c.note == '\0') {
      EXPECT_EQ(r.err, "");
    } else {
      // The whole of standard error is compared, so the note must be the only thing printed there.
      EXPECT_EQ(r.err, "zir-resample: '" + path(c.name) + "' " + c.note + "\n");
      // -q keeps the note back.
      EXPECT_EQ(run({"-q", "-r", "32000", path(c.name), path("out.wav")}).err, "");
    }
  }
}

TEST_F(CliTest, ClippedInputAndFullScaleOutputAreCounted) {
  // 100 samples at 1.5 in a float file are clipped on reading; a full-scale
  // square wave makes the converter's output reach full scale.
  const std::string in = path("over.wav");
  {
    // The file is written with libsndfile directly, since write_audio starts from 16-bit samples
    // and could not store a value above full scale.
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    std::vector<float> v(1600, 0.0f);
    // Samples 400 to 499 lie beyond full scale and the rest is silence, which makes the expected
    // count exactly 100.
    for (int i = 0; i < 100; ++i) v[static_cast<std::size_t>(400 + i)] = 1.5f;
    ASSERT_EQ(sf_writef_float(f, v.data(), 1600), 1600);
    sf_close(f);
  }
  RunResult r = run({"-r", "8000", in, path("out.wav")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("zir-resample: warning: 100 input samples beyond full scale were clipped\n"),
            std::string::npos)
      << r.err;

  Samples square(4800);
  // The sign changes every 20 samples, a square wave of 1200 Hz at 48000 Hz. Its values are the
  // limits of 16 bits and so need no clipping on input, while the filter overshoots at the edges
  // and drives the output to full scale.
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 20) % 2 ? INT16_MIN : INT16_MAX;
  write_audio(path("square.wav"), 48000, 1, square);
  r = run({"-r", "44100", path("square.wav"), path("out.wav")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Audio o = read_audio(path("out.wav"));
  int64_t at_full_scale = 0;
  // Each comparison adds 0 or 1. The count is taken from the written file, and the warning must
  // give the same number.
  for (int16_t v : o.samples) at_full_scale += v == INT16_MAX || v == INT16_MIN;
  // Without this an output that never reached full scale would make the expected message
  // meaningless.
  ASSERT_GT(at_full_scale, 0);
  EXPECT_EQ(r.err, "zir-resample: warning: " + std::to_string(at_full_scale) +
                       " output samples reached full scale, where the converter clips; a lower "
                       "input level avoids it\n");
}

TEST_F(CliTest, TruncatedInputIsConvertedWithAWarning) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  for (const char* name : {"cut.wav", "cut.aiff", "cut.flac"}) {
    SCOPED_TRACE(name);
    // The container is chosen from the name so that the header is a genuine one of that type. FLAC
    // is what remains after the other two.
    const int major = std::string(name).find(".wav") != std::string::npos    ? SF_FORMAT_WAV
                      : std::string(name).find(".aiff") != std::string::npos ? SF_FORMAT_AIFF
                                                                             : SF_FORMAT_FLAC;
    write_audio(path(name), 16000, 1, sines(16000, 1, 16000, f, a), major | SF_FORMAT_PCM_16);
    // The complete file is read into memory first, because the next statement truncates the same
    // file and writes only its first half back. The header then still announces 16000 frames.
    const std::string whole = slurp(path(name));
    std::ofstream(path(name), std::ios::binary | std::ios::trunc)
        << whole.substr(0, whole.size() / 2);
    const RunResult r = run({"-q", "-r", "8000", path(name), path("out.wav")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Under -q the shortened input is converted without a word, and the exit status is 0 with and
    // without the warning.
    EXPECT_EQ(r.err, "");
    const RunResult loud = run({"-r", "8000", path(name), path("out.wav")});
    EXPECT_EQ(loud.exit_code, 0);
    EXPECT_NE(loud.err.find("zir-resample: warning: '" + path(name) +
                            "' is cut short: its header announces more audio than it holds; "
                            "converted the "),
              std::string::npos)
        << loud.err;
    EXPECT_TRUE(one_line(loud.err)) << loud.err;
  }
  // A whole file gets no warning.
  write_audio(path("whole.wav"), 16000, 1, sines(16000, 1, 1600, f, a));
  EXPECT_EQ(run({"-r", "8000", path("whole.wav"), path("out.wav")}).err, "");
}

// ---------------------------------------------------------------------------
// Block lengths: one the converter does not take is rounded, with a note.

TEST_F(CliTest, BlockLengthIsRoundedToWhatTheConverterTakes) {
  const double f[] = {440.0, 660.0};
  const double a[] = {0.3, 0.3};
  write_audio(path("mono48k.wav"), 48000, 1, sines(48000, 1, 4800, f, a));
  write_audio(path("stereo48k.wav"), 48000, 2, sines(48000, 2, 4800, f, a));
  // Lengths are rounded down to the multiple, 9 to 6 for instance, but never to zero: 1 becomes 6,
  // one whole multiple.
  struct Case {
    const char* in;
    const char* rate;
    const char* block;
    int rounded;
    int multiple;
  } cases[] = {
      {"stereo48k.wav", "24000", "7", 6, 2},
      {"stereo48k.wav", "8000", "9", 6, 6},
      {"mono48k.wav", "8000", "7", 6, 6},
      {"mono48k.wav", "8000", "1", 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " -b " + c.block);
    const RunResult r =
        run({"--quality", "default", "-r", c.rate, "-b", c.block, path(c.in), path("out.wav")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "zir-resample: block length " + std::string(c.block) + " rounded to " +
                         std::to_string(c.rounded) + ", a multiple of " +
                         std::to_string(c.multiple) + " as this converter needs\n");
    EXPECT_NE(r.out.find("blocks of " + std::to_string(c.rounded) + " frames"), std::string::npos)
        << r.out;
    // Asking for the rounded length outright gives the reference. Equal samples show that the
    // first run converted normally with the adjusted length.
    const RunResult exact = run({"-q", "--quality", "default", "-r", c.rate, "-b",
                                 std::to_string(c.rounded), path(c.in), path("exact.wav")});
    ASSERT_EQ(exact.exit_code, 0);
    EXPECT_EQ(exact.err, "");
    EXPECT_EQ(read_audio(path("out.wav")).samples, read_audio(path("exact.wav")).samples);
  }
}

// ---------------------------------------------------------------------------
// Input and output by descriptor: standard input and output, /dev/fd names.

TEST_F(CliTest, TheInputIsRecognisedThroughStandardStreamsAndDescriptorNames) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  write_audio(path("in.wav"), 16000, 1, sines(16000, 1, 1600, f, a));
  // The commands name the input by one route and the output by another, through standard streams
  // or numbered descriptors. Those that open the file for output use >> because a plain > would
  // let the shell empty it before the tool starts.
  const std::string before = slurp(path("in.wav"));
  for (const char* command : {
           "\"$ZIR\" -r 48000 - in.wav < in.wav",
           "\"$ZIR\" -r 48000 /dev/fd/3 in.wav 3< in.wav",
           "\"$ZIR\" -r 48000 in.wav /dev/fd/4 4>> in.wav",
           "\"$ZIR\" -r 48000 in.wav /dev/stdout >> in.wav 2>stderr.txt",
           "\"$ZIR\" -r 48000 in.wav - >> in.wav 2>stderr.txt",
           "\"$ZIR\" -r 48000 - /dev/stdin < in.wav",
       }) {
    SCOPED_TRACE(command);
    const RunResult r = run_shell(command);
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_TRUE(one_line(r.err)) << r.err;
    // Where a command sends standard output into in.wav it also names stderr.txt, the very file
    // that capture() reads, so the message still arrives in r.err.
    EXPECT_NE(r.err.find("is the input file; it is never overwritten"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(path("in.wav")), before);
  }
}

TEST_F(CliTest, ConvertsFromStandardInputAndToStandardOutput) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  write_audio(path("in.wav"), 16000, 1, sines(16000, 1, 1600, f, a));
  ASSERT_EQ(run({"-q", "-r", "8000", path("in.wav"), path("ref.wav")}).exit_code, 0);
  const Samples ref = read_audio(path("ref.wav")).samples;

  // A redirected file can be rewound while a pipe cannot, so standard input is tried both ways.
  // Both must give the samples of the ordinary run.
  RunResult r = run_shell("\"$ZIR\" -q -r 8000 - from_stdin.wav < in.wav");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_audio(path("from_stdin.wav")).samples, ref);
  r = run_shell("cat in.wav | \"$ZIR\" -q -r 8000 - from_pipe.wav");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_audio(path("from_pipe.wav")).samples, ref);
  // The report goes to standard error when the audio takes standard output.
  r = run_shell("\"$ZIR\" -r 8000 in.wav - > to_stdout.wav");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("-> -: 8000 Hz, 800 frames"), std::string::npos) << r.err;
  EXPECT_EQ(read_audio(path("to_stdout.wav")).samples, ref);
}

TEST_F(CliTest, AFailedWriteToStandardOutputRemovesNoFileNamedDash) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  write_audio(path("in.wav"), 16000, 1, sines(16000, 1, 16000, f, a));
  // A file really named "-" is placed in the directory the command runs in. If the tool took its
  // name for standard output as a path when cleaning up, this file would disappear.
  std::ofstream(path("-")) << "keep me\n";
  // The header fits, later writes fail (8 blocks of 512 bytes at most).
  for (const char* command :
       {"\"$ZIR\" -q -r 48000 in.wav - > /dev/full",
        "trap '' XFSZ; ulimit -f 8; \"$ZIR\" -q -r 48000 in.wav - > sink.wav"}) {
    // The first command fails because the device is full, the second because of the file-size
    // limit. Ignoring XFSZ is needed there: the ignored signal is inherited by the tool, whose
    // write then returns an error instead of ending the process.
    SCOPED_TRACE(command);
    const RunResult r = run_shell(command);
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_NE(r.err.find("cannot write '-'"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(path("-")), "keep me\n");
  }
}

// ---------------------------------------------------------------------------
// The output is replaced only by a finished conversion.

TEST_F(CliTest, AFailedConversionLeavesThePreviousOutputAndNoTemporaryFile) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  write_audio(path("in.wav"), 16000, 1, sines(16000, 1, 32000, f, a));
  std::ofstream(path("out.wav")) << "previous output\n";
  // Read and write for the owner and read for the group are set explicitly, so that the later
  // check can tell kept permissions from those a newly created file would get.
  fs::permissions(path("out.wav"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Writes past 8 blocks of 512 bytes fail (the file-size signal ignored).
  const RunResult r = run_shell("trap '' XFSZ; ulimit -f 8; \"$ZIR\" -r 48000 in.wav out.wav");
  // The full output would be 96000 frames of 2 bytes, 192000 bytes, against a limit of 4096, so
  // the failure comes in the middle of the conversion.
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_NE(r.err.find("cannot write '" + std::string("out.wav") + "'"), std::string::npos)
      << r.err;
  EXPECT_EQ(slurp(path("out.wav")), "previous output\n");
  EXPECT_TRUE(temporary_files(dir_).empty());

  // A finished conversion replaces it and keeps its permissions; a link to
  // it stays a link.
  fs::create_symlink("out.wav", path("link.wav"));
  // The output is given through the link. The tool has to replace the file the link points to;
  // putting the new file in the link's place would leave out.wav with its old content.
  ASSERT_EQ(run({"-q", "-r", "48000", path("in.wav"), path("link.wav")}).exit_code, 0);
  EXPECT_TRUE(fs::is_symlink(path("link.wav")));
  EXPECT_EQ(read_audio(path("out.wav")).frames(), 96000);
  EXPECT_EQ(fs::status(path("out.wav")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(temporary_files(dir_).empty());
}

TEST_F(CliTest, AnInterruptRemovesTheTemporaryFileAndLeavesThePreviousOutput) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  write_audio(path("in.wav"), 16000, 1, sines(16000, 1, 16000, f, a));
  const std::string whole = slurp(path("in.wav"));
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    std::ofstream(path("out.wav"), std::ios::trunc) << "previous output\n";
    // The tool reads the input from a pipe that this test keeps open, so
    // it is in the middle of the conversion when the signal comes.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The read end of the pipe becomes the tool's standard input. Both original descriptors are
      // then closed, because a write end kept open in the child would prevent it from ever seeing
      // the end of its own input.
      dup2(pipe_fds[0], STDIN_FILENO);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      const std::string out = path("out.wav");
      execl(ZIR_RESAMPLE_EXE, ZIR_RESAMPLE_EXE, "-q", "-r", "48000", "-", out.c_str(),
            static_cast<char*>(nullptr));
      // This is reached only if execl fails. _exit ends the child without running the exit
      // handlers or flushing the buffers it shares in copy with the test program.
      _exit(127);
    }
    // The parent gives up its read end, which leaves the tool as the only reader of the pipe.
    close(pipe_fds[0]);
    const std::string half = whole.substr(0, whole.size() / 2);
    // Half of the file is about 16 KB, enough for the header and some audio. The tool begins to
    // convert and then waits for the rest, which is never sent.
    ASSERT_EQ(write(pipe_fds[1], half.data(), half.size()), static_cast<ssize_t>(half.size()));
    // Wait (up to 20 s) for the temporary output to appear.
    for (int i = 0; i < 2000 && temporary_files(dir_).empty(); ++i) usleep(10000);
    // The wait ends after 2000 turns of 10 ms even when nothing appears, so this check decides
    // whether the tool really had an output in progress before the signal is sent.
    EXPECT_EQ(temporary_files(dir_).size(), 1u);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The write end stays open until the tool has ended. Closing it earlier would signal the end
    // of the input, and the tool could finish and replace out.wav before the signal took effect.
    close(pipe_fds[1]);
    // The tool has to end by the signal itself, not by an ordinary exit with some status, so that
    // a shell or script that started it can see the interruption.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(temporary_files(dir_).empty());
    EXPECT_EQ(slurp(path("out.wav")), "previous output\n");
  }
}

// ---------------------------------------------------------------------------
// Containers: RF64 past the WAV size limit (lowered for the test), AIFF
// refused there; --format whatever the name says.

TEST_F(CliTest, LargeWavOutputBecomesRf64AndLargeAiffIsRefused) {
  const double f[] = {440.0, 550.0};
  const double a[] = {0.3, 0.3};
  write_audio(path("in.wav"), 16000, 2, sines(16000, 2, 16000, f, a));
  // This run has no lowered limit. Its samples are the reference for the RF64 file, which must
  // differ in its container only.
  ASSERT_EQ(run({"-q", "-r", "48000", path("in.wav"), path("small.wav")}).exit_code, 0);
  const Audio small = read_audio(path("small.wav"));
  EXPECT_EQ(small.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);

  // 48000 stereo frames take 192000 bytes; the limit is set below that.
  RunResult r = run_shell("ZIR_RESAMPLE_TEST_SIZE_LIMIT=150000 \"$ZIR\" -r 48000 in.wav big.wav");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "zir-resample: 'big.wav' would pass the 4 GiB limit of WAV: written as RF64\n");
  const Audio big = read_audio(path("big.wav"));
  EXPECT_EQ(big.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
  EXPECT_EQ(big.samples, small.samples);
  // Just under the limit it stays WAV.
  r = run_shell("ZIR_RESAMPLE_TEST_SIZE_LIMIT=250000 \"$ZIR\" -q -r 48000 in.wav under.wav");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_audio(path("under.wav")).format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);

  r = run_shell("ZIR_RESAMPLE_TEST_SIZE_LIMIT=150000 \"$ZIR\" -r 48000 in.wav big.aiff");
  // The input's length is known here, so the message speaks of what aiff can hold and not of a
  // limit passed on the way. No output file may remain.
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_TRUE(one_line(r.err)) << r.err;
  EXPECT_NE(r.err.find("more than aiff can; use w64, rf64, caf or flac"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(path("big.aiff")));
}

TEST_F(CliTest, FormatOptionChoosesTheContainer) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  write_audio(path("in.wav"), 16000, 1, sines(16000, 1, 1600, f, a));
  // The first element spells out its type, and the type of the list is deduced from it; the others
  // can then be plain braces. "WAV" in capitals shows that case does not matter.
  for (const auto& c : {std::pair<const char*, int>{"flac", SF_FORMAT_FLAC},
                        {"caf", SF_FORMAT_CAF},
                        {"WAV", SF_FORMAT_WAV}}) {
    SCOPED_TRACE(c.first);
    const RunResult r =
        run({"-q", "--format", c.first, "-r", "8000", path("in.wav"), path("out.data")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Audio o = read_audio(path("out.data"));
    EXPECT_EQ(o.format & SF_FORMAT_TYPEMASK, c.second);
    EXPECT_EQ(o.frames(), 800);
  }
}

// ---------------------------------------------------------------------------
// The manual page holds the text --help prints.

TEST_F(CliTest, ManualPageHoldsTheHelpText) {
  // The page's source is turned back into the plain text it stands for and compared with --help.
  // Text changed in only one of the two places makes this test fail.
  const std::string help = run({"--help"}).out;
  std::istringstream man(slurp(ZIR_RESAMPLE_MAN_PAGE));
  std::string text;
  std::string line;
  while (std::getline(man, line)) {
    // Comments, the title line and the switches for unfilled text have no counterpart in the help
    // output, so they are skipped.
    if (line.rfind(".\\\"", 0) == 0 || line.rfind(".TH ", 0) == 0 || line == ".nf" ||
        line == ".fi") {
      continue;
    }
    // A section heading becomes a line at the left margin, while ordinary text gets four spaces of
    // indentation further down, as in the help text.
    if (line.rfind(".SH ", 0) == 0) {
      text += line.substr(4) + "\n";
      continue;
    }
    // Any other line that starts with a dot would be a formatting request this small reader does
    // not know. It stops the test so that such a request is not mistaken for text.
    ASSERT_NE(line.rfind('.', 0), 0u) << "unexpected request: " << line;
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        // The index moves on to the character after the backslash, so the pair is consumed
        // together: \- gives a hyphen, \e a backslash and \& nothing. A backslash at the very end
        // of a line is kept as it is.
        const char e = line[++i];
        if (e == '-')
          plain += '-';
        else if (e == 'e')
          plain += '\\';
        else if (e != '&')
          ADD_FAILURE() << "unexpected escape in: " << line;
        continue;
      }
      plain += line[i];
    }
    text += plain.empty() ? "\n" : "    " + plain + "\n";
  }
  // Blank lines before a heading are not kept in the page.
  std::string help_lines;
  std::istringstream h(help);
  std::string previous;
  // All lines are collected first, because deciding whether to keep a blank line needs a look at
  // the one after it.
  std::vector<std::string> kept;
  while (std::getline(h, line)) kept.push_back(line);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // A blank line is dropped when it is the last line or when the next one is a heading, that is,
    // not empty and not indented. A blank line between two indented paragraphs stays.
    const bool before_heading =
        kept[i].empty() &&
        (i + 1 == kept.size() || (!kept[i + 1].empty() && kept[i + 1][0] != ' '));
    if (!before_heading) help_lines += kept[i] + "\n";
  }
  EXPECT_EQ(text, help_lines);
  EXPECT_NE(help.find("INPUT - reads"), std::string::npos);
  EXPECT_NE(help.find("standard output"), std::string::npos);
}

// --quality picks the converter level: default is what ZIR_Resampler_Create
// makes (a 96 kHz file is refused), high (the tool's level when none is
// asked for) and medium serve it, with the engine's facts in --info, and an
// unknown level is a usage error.
TEST_F(CliTest, QualityOption) {
  const double f[] = {1000.0, 440.0, 3000.0};  // one per channel
  const double a[] = {0.5, 0.25, 0.1};
  write_audio(path("q96k.wav"), 96000, 3, sines(96000, 3, 9600, f, a));
  const std::string out = path("q.wav");
  EXPECT_EQ(run({"--quality", "default", "-r", "44100", path("q96k.wav"), out}).exit_code, 4);
  // The run without --quality is compared sample by sample with the explicit high one below, which
  // pins the tool's default level by its result.
  ASSERT_EQ(run({"-q", "-r", "44100", path("q96k.wav"), path("unasked.wav")}).exit_code, 0);
  ASSERT_EQ(
      run({"-q", "--quality", "high", "-r", "44100", path("q96k.wav"), path("high.wav")}).exit_code,
      0);
  EXPECT_EQ(read_audio(path("unasked.wav")).samples, read_audio(path("high.wav")).samples);
  // An output name is given together with --info, so one run yields both the description and the
  // converted file.
  for (const char* level : {"medium", "high"}) {
    const RunResult r = run({"--quality", level, "--info", "-r", "44100", path("q96k.wav"), out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto info = parse_info(r.out);
    EXPECT_EQ(info["engine"], "high-quality");
    EXPECT_EQ(info["taps"].rfind(std::string(level) + " quality", 0), 0u) << info["taps"];
    // 44100 and 96000 have the common divisor 300, which gives 147/320.
    EXPECT_EQ(info["L/M"], "147/320");
    const Audio o = read_audio(out);
    EXPECT_EQ(o.rate, 44100);
    EXPECT_EQ(o.channels, 3);
    // 9600 frames at 96000 Hz are 0.1 s, so 4410 frames at 44100 Hz, each with three samples.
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
// In the first run the input and output rates are equal, so the change of length comes from the
// adjustment alone: 48000 * 1.001 = 48048. The file is mono, which makes the number of samples the
// number of frames.
TEST_F(CliTest, AdjustPpmOption) {
  const double f[] = {1000.0};
  const double a[] = {0.5};
  write_audio(path("a48k.wav"), 48000, 1, sines(48000, 1, 48000, f, a));
  const std::string out = path("adj.wav");
  const RunResult r =
      run({"--quality", "medium", "--adjust-ppm", "1000", "-r", "48000", path("a48k.wav"), out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_audio(out).samples.size(), 48048u);
  const RunResult slow =
      run({"--quality", "high", "--adjust-ppm", "-250.5", "-r", "44100", path("a48k.wav"), out});
  ASSERT_EQ(slow.exit_code, 0) << slow.err;
  // A negative, fractional value shortens the output: 44100 * (1 - 0.0002505) is 44088.95, rounded
  // to 44089 frames.
  EXPECT_EQ(read_audio(out).samples.size(),
            static_cast<size_t>(std::llround(44100 * (1 - 250.5e-6))));
  EXPECT_EQ(
      run({"--quality", "default", "--adjust-ppm", "10", "-r", "44100", path("a48k.wav"), out})
          .exit_code,
      2);
  // This level does take an adjustment, so the status here comes from the size of the value,
  // whereas the run before is refused because of its level.
  EXPECT_EQ(
      run({"--quality", "high", "--adjust-ppm", "10001", "-r", "44100", path("a48k.wav"), out})
          .exit_code,
      2);
}
}  // namespace
