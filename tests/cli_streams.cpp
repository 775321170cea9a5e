// SPDX-License-Identifier: MIT
// zir-resample with pipes and damaged or unusual inputs: the container a
// pipe gets, the size limit of AIFF and AU when the input's length is
// unknown, FLAC frames that cannot be decoded, an empty WAV data chunk with
// audio after it; and the converter level each conversion reports.
#include <sys/stat.h>

#include <algorithm>

#include "audio_file.h"
#include "cli_fixture.h"

namespace {

using namespace zir_cli_test;

// ---------------------------------------------------------------------------
// A pipe as the output: a container that streams, decided before any byte
// is written.

TEST_F(CliTest, APipeGetsAContainerThatStreamsOrTheRefusalBeforeAnyByte) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  write_audio(path("in.wav"), 16000, 1, sines(16000, 1, 1600, f, a));
  ASSERT_EQ(run({"-q", "-r", "8000", path("in.wav"), path("ref.wav")}).exit_code, 0);
  const Samples ref = read_audio(path("ref.wav")).samples;
  ASSERT_EQ(ref.size(), 800u);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(path("fifo.wav").c_str(), 0600), 0);

  // The shell opens the FIFO's read end itself before the reader starts, so
  // the read end is open from before the tool runs until the reader has
  // drained it: a reader scheduled late cannot miss the data or block in its
  // open. The shell also holds the FIFO open for writing (fd 3) until the
  // tool is done, so that the reader ends whether the tool opens it or not.
  struct Case {
    std::string command;  // the tool's output goes to got.bin through a pipe
    int exit_code;
    int major;            // container of got.bin; 0: nothing may be written
    std::string message;  // a part of standard error
  } cases[] = {
      {"( \"$ZIR\" -r 8000 in.wav -; echo $? >rc ) | cat >got.bin", 0, SF_FORMAT_AU,
       "-> -: 8000 Hz, 800 frames (AU (Sun/NeXT), Signed 16 bit PCM, as a pipe takes no WAV)"},
      {"exec 3<>fifo 4<fifo; cat <&4 3>&- 4<&- >got.bin & exec 4<&-; "
       "\"$ZIR\" -r 8000 in.wav fifo 3>&-; echo $? >rc; exec 3>&-; wait",
       0, SF_FORMAT_AU, "as a pipe takes no WAV"},
      {"( \"$ZIR\" -r 8000 --format au in.wav -; echo $? >rc ) | cat >got.bin", 0, SF_FORMAT_AU,
       "-> -: 8000 Hz, 800 frames (AU (Sun/NeXT), Signed 16 bit PCM), quality high"},
      {"( \"$ZIR\" -r 8000 --format flac in.wav -; echo $? >rc ) | cat >got.bin", 0, SF_FORMAT_FLAC,
       "(FLAC (Free Lossless Audio Codec), Signed 16 bit PCM), quality high"},
      {"( \"$ZIR\" -r 8000 --format wav in.wav -; echo $? >rc ) | cat >got.bin", 5, 0,
       "zir-resample: '-' is a pipe, where wav cannot be written (its header is finished at the "
       "end); use --format au or flac\n"},
      {"exec 3<>fifo.wav 4<fifo.wav; cat <&4 3>&- 4<&- >got.bin & exec 4<&-; "
       "\"$ZIR\" -r 8000 in.wav fifo.wav 3>&-; echo $? >rc; exec 3>&-; wait",
       5, 0, "'fifo.wav' is a pipe, where wav cannot be written"},
      {"( \"$ZIR\" -r 8000 --format aiff in.wav -; echo $? >rc ) | cat >got.bin", 5, 0,
       "where aiff cannot be written"},
      {"( \"$ZIR\" -r 8000 --format w64 in.wav -; echo $? >rc ) | cat >got.bin", 5, 0,
       "where w64 cannot be written"},
      {"( \"$ZIR\" -r 8000 --format rf64 in.wav -; echo $? >rc ) | cat >got.bin", 5, 0,
       "where rf64 cannot be written"},
      {"( \"$ZIR\" -r 8000 --format caf in.wav -; echo $? >rc ) | cat >got.bin", 5, 0,
       "where caf cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove(path("got.bin"));
    const RunResult r = run_shell(c.command);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(std::stoi(slurp(path("rc"))), c.exit_code) << r.err;
    // The report goes to standard error when the audio takes standard
    // output, else to standard output.
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    if (c.major == 0) {
      EXPECT_TRUE(one_line(r.err)) << r.err;
      EXPECT_EQ(fs::file_size(path("got.bin")), 0u);
      continue;
    }
    const Audio o = read_audio(path("got.bin"));
    EXPECT_EQ(o.format & SF_FORMAT_TYPEMASK, c.major);
    EXPECT_EQ(o.rate, 8000);
    EXPECT_EQ(o.samples, ref);
  }
}

// FLAC on standard input from a pipe reads as the same file redirected: a
// whole file, one cut short (a warning) and one with damaged frames (a read
// error), as well as a FLAC stream of unknown length the tool wrote itself.
TEST_F(CliTest, FlacFromAPipeReadsAsTheSameFileRedirected) {
  const double f[] = {440.0, 660.0};
  const double a[] = {0.4, 0.4};
  write_audio(path("whole.flac"), 48000, 2, sines(48000, 2, 48000, f, a),
              SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string whole = slurp(path("whole.flac"));
  std::ofstream(path("cut.flac"), std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::string bad = whole;
  bad[bad.find("\xff\xf8", 42) + 6] ^= 0x01;
  std::ofstream(path("bad.flac"), std::ios::binary) << bad;
  ASSERT_EQ(
      run_shell("\"$ZIR\" -q --format flac -r 48000 whole.flac - | cat >stream.flac").exit_code, 0);
  for (const char* name : {"whole.flac", "cut.flac", "bad.flac", "stream.flac"}) {
    SCOPED_TRACE(name);
    const RunResult file = run_shell(std::string("\"$ZIR\" -r 16000 - out.wav < ") + name +
                                     " 2>&1 && mv out.wav file.wav");
    const RunResult piped =
        run_shell(std::string("cat ") + name + " | \"$ZIR\" -r 16000 - out.wav 2>&1");
    EXPECT_EQ(piped.exit_code, file.exit_code) << piped.out;
    EXPECT_EQ(piped.out, file.out);
    EXPECT_EQ(file.exit_code, std::string(name) == "bad.flac" ? 3 : 0) << file.out;
    if (file.exit_code == 0) {
      EXPECT_EQ(read_audio(path("out.wav")).samples, read_audio(path("file.wav")).samples);
      EXPECT_GT(read_audio(path("out.wav")).frames(), 0);
    }
    fs::remove(path("out.wav"));
    fs::remove(path("file.wav"));
  }
}

// ---------------------------------------------------------------------------
// AIFF and AU past their size limit when the input's length is unknown (an
// AU stream on standard input): the conversion stops with the output
// removed. WAV turns into RF64 instead (small here, so it stays WAV).

TEST_F(CliTest, AnOutputOfUnknownLengthStopsAtTheLimitOfItsContainer) {
  const double f[] = {440.0, 550.0};
  const double a[] = {0.3, 0.3};
  write_audio(path("in.au"), 16000, 2, sines(16000, 2, 16000, f, a),
              SF_FORMAT_AU | SF_FORMAT_PCM_16);
  // The data size field (bytes 8 to 11) says "unknown", as a stream has it.
  std::string au = slurp(path("in.au"));
  au.replace(8, 4, std::string(4, '\xff'));
  std::ofstream(path("stream.au"), std::ios::binary) << au;
  ASSERT_EQ(run({"-q", "-r", "48000", path("in.au"), path("ref.wav")}).exit_code, 0);
  const Samples ref = read_audio(path("ref.wav")).samples;

  // 48000 stereo frames take 192000 bytes.
  struct Case {
    const char* limit;
    const char* out;
    int exit_code;
  } cases[] = {
      {"150000", "big.aiff", 5},  {"150000", "big.au", 5},  {"150000", "big.wav", 0},
      {"250000", "fits.aiff", 0}, {"250000", "fits.au", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + " under a limit of " + c.limit);
    const RunResult r = run_shell(std::string("cat stream.au | ZIR_RESAMPLE_TEST_SIZE_LIMIT=") +
                                  c.limit + " \"$ZIR\" -q -r 48000 - " + c.out);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_TRUE(temporary_files(dir_).empty());
    if (c.exit_code != 0) {
      EXPECT_TRUE(one_line(r.err)) << r.err;
      const std::string ext = std::string(c.out).substr(4);
      EXPECT_EQ(r.err, "zir-resample: '" + std::string(c.out) + "' would pass the 4 GiB limit of " +
                           ext + "; use w64, rf64, caf or flac\n");
      EXPECT_FALSE(fs::exists(path(c.out)));
    } else {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(read_audio(path(c.out)).samples, ref);
    }
  }
}

// The writer itself: a write that would pass the limit fails and says so;
// no limit is 0; the output then abandoned leaves nothing.
TEST_F(CliTest, TheWriterRefusesAWritePastItsSizeLimit) {
  const Samples block(400, 1000);  // 800 bytes of mono audio
  struct Case {
    uint64_t limit;
    int writes_that_fit;
  } cases[] = {{0, 3}, {2400, 3}, {2399, 2}, {1000, 1}, {799, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    zir_cli::OutputFile out;
    std::string why;
    ASSERT_TRUE(out.create(path("w.aiff"), *zir_cli::output_format_named("aiff"), 8000, 1, true,
                           c.limit, &why))
        << why;
    int fitted = 0;
    for (int i = 0; i < 3 && out.write(block.data(), 400); ++i) ++fitted;
    EXPECT_EQ(fitted, c.writes_that_fit);
    EXPECT_EQ(out.limit_passed(), c.writes_that_fit < 3);
    if (out.limit_passed()) {
      out.discard();
      EXPECT_FALSE(fs::exists(path("w.aiff")));
    } else {
      ASSERT_TRUE(out.close(&why)) << why;
      EXPECT_EQ(read_audio(path("w.aiff")).frames(), 1200);
    }
    EXPECT_TRUE(temporary_files(dir_).empty());
    fs::remove(path("w.aiff"));
  }
}

// ---------------------------------------------------------------------------
// Damaged input: FLAC frames that cannot be decoded are a read error, where
// a FLAC file cut short is converted with a warning; a WAV data chunk of 0
// bytes with audio after it is said.

TEST_F(CliTest, DamagedFlacFramesAreAReadErrorWithNoOutput) {
  const double f[] = {440.0, 660.0};
  const double a[] = {0.4, 0.4};
  write_audio(path("good.flac"), 48000, 2, sines(48000, 2, 144000, f, a),
              SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string good = slurp(path("good.flac"));
  // The first audio frame follows the metadata blocks, at its sync code.
  const std::size_t first_frame = good.find("\xff\xf8", 42);
  ASSERT_NE(first_frame, std::string::npos);
  struct Damage {
    const char* what;
    std::size_t from;
    std::size_t step;  // every step-th byte from `from` on; 0: that byte only
    int flip;
  } damages[] = {
      // The decoder stops at once: the header still announces every frame.
      {"the first frame's header", first_frame + 6, 0, 0x01},
      {"every 97th byte", 300, 97, 0x10},
      {"every 97th byte", 300, 97, 0x01},
      {"every 97th byte", 300, 97, 0xff},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(std::string(d.what) + " ^ " + std::to_string(d.flip));
    std::string bad = good;
    for (std::size_t i = d.from; i < bad.size(); i += d.step == 0 ? bad.size() : d.step) {
      bad[i] = static_cast<char>(bad[i] ^ d.flip);
    }
    std::ofstream(path("bad.flac"), std::ios::binary | std::ios::trunc) << bad;
    for (const bool quiet : {false, true}) {
      std::vector<std::string> args = {"-r", "16000", path("bad.flac"), path("out.wav")};
      if (quiet) args.insert(args.begin(), "-q");
      const RunResult r = run(args);
      EXPECT_EQ(r.exit_code, 3) << r.err;
      EXPECT_TRUE(one_line(r.err)) << r.err;
      EXPECT_EQ(r.err.rfind("zir-resample: cannot read '" + path("bad.flac") + "': ", 0), 0u)
          << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(fs::exists(path("out.wav")));
      EXPECT_TRUE(temporary_files(dir_).empty());
    }
  }
}

TEST_F(CliTest, AnEmptyWavDataChunkWithAudioAfterItIsSaid) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  write_audio(path("in.wav"), 16000, 1, sines(16000, 1, 1600, f, a));
  std::string wav = slurp(path("in.wav"));
  const std::size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  wav.replace(data + 4, 4, std::string(4, '\0'));
  std::ofstream(path("empty.wav"), std::ios::binary) << wav;
  const RunResult r = run({"-r", "8000", path("empty.wav"), path("out.wav")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "zir-resample: warning: '" + path("empty.wav") +
                       "' has a data chunk of 0 bytes followed by 3200 more bytes; they were not "
                       "read as audio (a header its writer never finished?)\n");
  // The whole file says nothing of the kind.
  EXPECT_EQ(run({"-r", "8000", path("in.wav"), path("out.wav")}).err, "");
}

// ---------------------------------------------------------------------------
// Levels: high when none is asked for; --quality default is the stream of
// ZIR_Resampler_Create, value for value, and medium and high those of
// ZIR_Resampler_CreateEx; the report names the level.

// The converter's raw stream for `in`, block by block as the tool feeds it
// (`block` divides the input, so no block is padded).
Samples library_stream(ResamplerHandle h, const Samples& in, int channels, int block) {
  Samples out;
  std::vector<int16_t> buf(static_cast<std::size_t>(ZIR_Resampler_GetMaxOutputNum(h, block)) *
                           channels);
  for (std::size_t i = 0; i < in.size(); i += static_cast<std::size_t>(block) * channels) {
    const int32_t n = ZIR_Resampler_Process(h, in.data() + i, block, buf.data());
    EXPECT_GE(n, 0);
    out.insert(out.end(), buf.begin(), buf.begin() + std::max(n, 0) * channels);
  }
  return out;
}

TEST_F(CliTest, EachLevelGivesTheLibrarysStreamAndTheReportNamesIt) {
  const double f[] = {1000.0, 3000.0};
  const double a[] = {0.4, 0.3};
  const Samples s = sines(48000, 2, 4800, f, a);
  write_audio(path("in.wav"), 48000, 2, s);
  struct Case {
    std::vector<std::string> level;  // options
    int32_t quality;
    const char* name;
  } cases[] = {
      {{}, ZIR_QUALITY_HIGH, "high"},
      {{"--quality", "high"}, ZIR_QUALITY_HIGH, "high"},
      {{"--quality", "medium"}, ZIR_QUALITY_MEDIUM, "medium"},
      {{"--quality", "default"}, ZIR_QUALITY_DEFAULT, "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.level;
    for (const char* arg : {"--raw", "-b", "480", "-r", "44100"}) args.emplace_back(arg);
    args.push_back(path("in.wav"));
    args.push_back(path("out.wav"));
    const RunResult r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string first = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(first, path("in.wav") + ": 48000 Hz, 2 channels, 4800 frames -> " + path("out.wav") +
                         ": 44100 Hz, " + std::to_string(read_audio(path("out.wav")).frames()) +
                         " frames (WAV (Microsoft), Signed 16 bit PCM), quality " + c.name);
    int32_t err = 0;
    ResamplerHandle h = c.quality == ZIR_QUALITY_DEFAULT
                            ? ZIR_Resampler_Create(48000, 44100, 2)
                            : ZIR_Resampler_CreateEx(48000, 44100, 2, c.quality, &err);
    ASSERT_NE(h, nullptr) << err;
    const Samples expected = library_stream(h, s, 2, 480);
    ZIR_Resampler_Destroy(h);
    ASSERT_GT(expected.size(), 4000u * 2);
    EXPECT_EQ(read_audio(path("out.wav")).samples, expected);
  }
}

}  // namespace
