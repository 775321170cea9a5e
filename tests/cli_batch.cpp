// SPDX-License-Identifier: MIT
// zir-resample with many inputs and -o DIR: the outputs of a batch on
// several threads are those of one conversion at a time; a failed file is
// reported alone while the others go on; an output directory that cannot be
// written; directories taken whole with --recursive; an interrupt leaves no
// temporary file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include "cli_fixture.h"

namespace {

using namespace zir_cli_test;

class CliBatchTest : public CliTest {
 protected:
  // Inputs of several rates, channel counts and containers.
  void write_inputs() {
    const double f[] = {440.0, 660.0};
    const double a[] = {0.3, 0.25};
    fs::create_directories(path("in/sub"));
    write_audio(path("in/a.wav"), 16000, 1, sines(16000, 1, 16000, f, a));
    write_audio(path("in/b.flac"), 44100, 2, sines(44100, 2, 30000, f, a),
                SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    write_audio(path("in/c.aiff"), 8000, 2, sines(8000, 2, 9000, f, a),
                SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    write_audio(path("in/sub/d.wav"), 48000, 1, sines(48000, 1, 20000, f, a));
    write_audio(path("in/sub/e.au"), 22050, 2, sines(22050, 2, 11025, f, a),
                SF_FORMAT_AU | SF_FORMAT_PCM_16);
    std::ofstream(path("in/notes.txt")) << "not audio\n";
  }

  // The file converted alone, as INPUT OUTPUT.
  Samples alone(const std::string& input, const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.push_back(input);
    args.push_back(path("alone.wav"));
    const RunResult r = run(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_audio(path("alone.wav")).samples;
  }
};

TEST_F(CliBatchTest, ManyFilesOnManyThreadsGiveTheOutputsOfOneAtATime) {
  write_inputs();
  struct Case {
    std::vector<std::string> options;
    const char* jobs;
  } cases[] = {
      {{"-r", "32000"}, "4"},
      {{"-r", "32000"}, "1"},
      {{"--quality", "default", "-r", "16000"}, "3"},
      {{"--quality", "medium", "-r", "12000"}, "5"},
  };
  const char* inputs[] = {"in/a.wav", "in/b.flac", "in/c.aiff", "in/sub/d.wav", "in/sub/e.au"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " -j " + c.jobs);
    fs::remove_all(path("out"));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-j", c.jobs, "-o", path("out")});
    for (const char* in : inputs) args.push_back(path(in));
    const RunResult r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress when standard error is no terminal";
    for (const char* in : inputs) {
      const std::string name = fs::path(in).filename().string();
      SCOPED_TRACE(name);
      // Names kept, reports in the order of the inputs.
      const Audio o = read_audio(path("out/" + name));
      EXPECT_EQ(o.samples, alone(path(in), c.options));
      EXPECT_NE(r.out.find(path(in) + ": "), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(path("out/" + name) + ": "), std::string::npos) << r.out;
    }
    EXPECT_LT(r.out.find(path("in/a.wav") + ": "), r.out.find(path("in/sub/e.au") + ": "));
  }
  // --format names the container and the extension.
  const RunResult r = run({"-q", "--format", "flac", "-r", "8000", "-o", path("flac"),
                           path("in/a.wav"), path("in/c.aiff")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* name : {"a.flac", "c.flac"}) {
    EXPECT_EQ(read_audio(path(std::string("flac/") + name)).format & SF_FORMAT_TYPEMASK,
              SF_FORMAT_FLAC);
  }
}

TEST_F(CliBatchTest, AFailedFileIsReportedAloneAndTheOthersGoOn) {
  write_inputs();
  std::ofstream(path("in/broken.wav")) << "RIFF, but no audio\n";
  struct Case {
    std::vector<std::string> inputs;
    int exit_code;                        // the first failure's, in input order
    std::vector<std::string> failures;    // each one line on standard error
    std::vector<std::string> converted;   // outputs that exist
    std::vector<std::string> not_output;  // outputs that must not exist
  } cases[] = {
      {{"in/a.wav", "in/broken.wav", "in/c.aiff"},
       3,
       {"zir-resample: cannot read '" + path("in/broken.wav") + "': "},
       {"a.wav", "c.aiff"},
       {"broken.wav"}},
      {{"in/a.wav", "in/sub", "in/missing.flac", "in/b.flac"},
       3,
       {"zir-resample: cannot read '" + path("in/sub") + "': is a directory",
        "zir-resample: cannot read '" + path("in/missing.flac") + "': No such file or directory"},
       {"a.wav", "b.flac"},
       {"sub", "missing.flac"}},
      {{"in/notes.txt", "in/a.wav"},
       2,
       {"zir-resample: '" + path("out/notes.txt") + "': no output format for this extension"},
       {"a.wav"},
       {"notes.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs[1]);
    fs::remove_all(path("out"));
    std::vector<std::string> args = {"-q", "-j", "3", "-r", "16000", "-o", path("out")};
    for (const std::string& in : c.inputs) args.push_back(path(in));
    const RunResult r = run(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    std::istringstream lines(r.err);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
      ++count;
      EXPECT_TRUE(std::any_of(c.failures.begin(), c.failures.end(), [&](const std::string& f) {
        return line.rfind(f, 0) == 0;
      })) << line;
    }
    EXPECT_EQ(count, c.failures.size()) << r.err;
    for (const std::string& name : c.converted) {
      EXPECT_GT(read_audio(path("out/" + name)).frames(), 0) << name;
    }
    for (const std::string& name : c.not_output) EXPECT_FALSE(fs::exists(path("out/" + name)));
    EXPECT_TRUE(temporary_files(dir_).empty());
  }
}

// Unreadable inputs opened on many threads beside good ones: an open that
// fails must not close a descriptor another thread has just been given.
TEST_F(CliBatchTest, FailedOpensOnManyThreadsLeaveTheOtherFilesAlone) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  fs::create_directories(path("in"));
  std::vector<std::string> args = {"-q", "-j", "16", "-r", "48000", "-o", path("out")};
  for (int i = 0; i < 24; ++i) {
    const std::string good = "in/g" + std::to_string(i) + ".wav";
    const std::string bad = "in/b" + std::to_string(i) + ".wav";
    write_audio(path(good), 16000, 1, sines(16000, 1, 800, f, a));
    std::ofstream(path(bad)) << "RIFF, but no audio\n";
    args.push_back(path(good));
    args.push_back(path(bad));
  }
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(path("out"));
    const RunResult r = run(args);
    EXPECT_EQ(r.exit_code, 3);
    std::istringstream lines(r.err);
    std::string line;
    while (std::getline(lines, line)) {
      EXPECT_NE(line.find("/in/b"), std::string::npos) << line;
    }
    for (int i = 0; i < 24; ++i) {
      EXPECT_TRUE(fs::exists(path("out/g" + std::to_string(i) + ".wav"))) << i;
    }
  }
}

TEST_F(CliBatchTest, AnOutputDirectoryThatCannotBeWrittenFailsEveryFile) {
  write_inputs();
  std::ofstream(path("plain")) << "a file\n";
  struct Case {
    std::string dir;
    std::string message;
  } cases[] = {
      {path("plain"), "zir-resample: cannot write to '" + path("plain") + "': not a directory\n"},
      {path("plain/out"), "zir-resample: cannot write to '" + path("plain/out") + "': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const RunResult r = run({"-r", "16000", "-o", c.dir, path("in/a.wav"), path("in/b.flac")});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_TRUE(one_line(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(path("plain")), "a file\n");
  }
  // A directory without write permission (which root passes by): each file
  // fails on its own line.
  if (geteuid() != 0) {
    fs::create_directory(path("locked"));
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const RunResult r =
        run({"-q", "-r", "16000", "-o", path("locked"), path("in/a.wav"), path("in/b.flac")});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_TRUE(fs::is_empty(path("locked")));
    fs::permissions(path("locked"), fs::perms::owner_all);
  }
}

TEST_F(CliBatchTest, RecursiveTakesEveryAudioFileUnderADirectory) {
  write_inputs();
  const RunResult r =
      run({"-q", "--recursive", "-r", "24000", "-o", path("out"), path("in"), path("in/a.wav")});
  // in/a.wav twice: the directory's and the one named.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "zir-resample: '" + path("in/a.wav") + "' and '" + path("in/a.wav") +
                       "' would both write '" + path("out/a.wav") + "'\n");
  EXPECT_FALSE(fs::exists(path("out")));

  const RunResult ok = run({"-q", "--recursive", "-r", "24000", "-o", path("out"), path("in")});
  ASSERT_EQ(ok.exit_code, 0) << ok.err;
  std::vector<std::string> outputs;
  for (const auto& e : fs::recursive_directory_iterator(path("out"))) {
    if (e.is_regular_file()) outputs.push_back(fs::relative(e.path(), path("out")).string());
  }
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs,
            (std::vector<std::string>{"a.wav", "b.flac", "c.aiff", "sub/d.wav", "sub/e.au"}));
  EXPECT_EQ(read_audio(path("out/sub/d.wav")).samples,
            alone(path("in/sub/d.wav"), {"-r", "24000"}));
  EXPECT_EQ(read_audio(path("out/sub/d.wav")).rate, 24000);
}

// On a terminal (script(1) gives the tool one) a line shows the files done,
// the frames and the time; -q leaves it out, as does a standard error that
// is no terminal (the tests above). An input that is a pipe is read by its
// conversion only, never for the progress line's total.
TEST_F(CliBatchTest, ProgressIsShownOnATerminalOnly) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  write_inputs();
  ASSERT_EQ(mkfifo(path("fifo.wav").c_str(), 0600), 0);
  struct Case {
    const char* options;
    bool progress;
  } cases[] = {{"", true}, {"-q", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    fs::remove_all(path("out"));
    const RunResult r =
        run_shell(std::string("script -qec 'cat in/sub/d.wav >fifo.wav & \"'\"$ZIR\"'\" ") +
                  c.options + " -j 2 -r 16000 -o out in/a.wav in/c.aiff fifo.wav' /dev/null");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const bool shown = r.out.find("\r3 of 3 files, 45000 frames, ") != std::string::npos;
    EXPECT_EQ(shown, c.progress) << r.out;
    EXPECT_EQ(r.out.find(" elapsed, ") != std::string::npos, c.progress) << r.out;
    EXPECT_TRUE(fs::exists(path("out/a.wav")));
    EXPECT_TRUE(fs::exists(path("out/c.aiff")));
    EXPECT_EQ(read_audio(path("out/fifo.wav")).samples,
              alone(path("in/sub/d.wav"), {"-r", "16000"}));
  }
}

// Opens the FIFO `name` for writing once the tool `pid` reads it; -1 when
// the tool has ended or 20 s have passed first.
int open_writer(const std::string& name, pid_t pid) {
  for (int i = 0; i < 2000; ++i) {
    const int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return -1;
    usleep(10000);
  }
  return -1;
}

TEST_F(CliBatchTest, AnInterruptDuringABatchLeavesNoTemporaryFile) {
  const double f[] = {440.0};
  const double a[] = {0.3};
  write_audio(path("whole.wav"), 16000, 1, sines(16000, 1, 16000, f, a));
  const std::string whole = slurp(path("whole.wav"));
  write_audio(path("done.wav"), 16000, 1, sines(16000, 1, 1600, f, a));
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    fs::remove_all(path("out"));
    // Two inputs are pipes this test keeps open, so their conversions are
    // under way when the signal comes; a third file is finished by then.
    for (const char* name : {"p1.wav", "p2.wav"}) {
      fs::remove(path(name));
      ASSERT_EQ(mkfifo(path(name).c_str(), 0600), 0);
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string out = path("out");
      const std::string p1 = path("p1.wav"), p2 = path("p2.wav"), done = path("done.wav");
      execl(ZIR_RESAMPLE_EXE, ZIR_RESAMPLE_EXE, "-q", "-j", "3", "-r", "48000", "-o", out.c_str(),
            done.c_str(), p1.c_str(), p2.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const int w1 = open_writer(path("p1.wav"), pid);
    const int w2 = open_writer(path("p2.wav"), pid);
    if (w1 < 0 || w2 < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the tool did not open its inputs";
    }
    const std::string half = whole.substr(0, whole.size() / 2);
    for (int fd : {w1, w2}) {
      ASSERT_EQ(write(fd, half.data(), half.size()), static_cast<ssize_t>(half.size()));
    }
    // Wait (up to 20 s) for both temporary outputs and the finished one.
    for (int i = 0;
         i < 2000 && (temporary_files(dir_).size() < 2 || !fs::exists(path("out/done.wav"))); ++i) {
      usleep(10000);
    }
    EXPECT_EQ(temporary_files(dir_).size(), 2u);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(w1);
    close(w2);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(temporary_files(dir_).empty());
    EXPECT_FALSE(fs::exists(path("out/p1.wav")));
    EXPECT_FALSE(fs::exists(path("out/p2.wav")));
    EXPECT_EQ(read_audio(path("out/done.wav")).frames(), 4800);
  }
}

}  // namespace
