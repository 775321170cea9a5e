// SPDX-License-Identifier: MIT
#include "batch.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "convert_file.h"

namespace zir_cli {
namespace {

namespace fs = std::filesystem;

// Plans and runs the conversion of many inputs into one output directory. plan_batch turns the
// options into input and output pairs and refuses two that share an output, before run_batch
// creates the directory or starts a thread. Workers then draw file indexes from one atomic counter
// and store each result in its own slot under a mutex. The calling thread waits on a condition
// variable, prints finished reports in input order and keeps the progress line, so conversions do
// not print for themselves.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Extensions of the files libsndfile reads, as it names them, and the
// usual other spellings.
const std::set<std::string>& audio_extensions() {
  // Built once, on the first call, by asking libsndfile for its major formats by index. The names
  // are kept in lower case and without a dot, the form is_audio_file looks up.
  static const std::set<std::string> names = [] {
    std::set<std::string> n = {"aif", "aifc", "snd", "oga"};
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
      SF_FORMAT_INFO fi{};
      fi.format = i;
      if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 &&
          fi.extension != nullptr) {
        n.insert(lower(fi.extension));
      }
    }
    return n;
  }();
  return names;
}

bool is_audio_file(const fs::directory_entry& entry) {
  std::error_code ec;
  // An entry whose type cannot be read is skipped like a non-audio file and does not stop the
  // directory walk.
  if (!entry.is_regular_file(ec)) return false;
  const std::string ext = entry.path().extension().string();
  // extension() includes its dot, so a bare "." or no extension fails the size test before
  // substr(1) drops the dot: ".WAV" is looked up as "wav".
  return ext.size() > 1 && audio_extensions().count(lower(ext.substr(1))) != 0;
}

// `relative` (a file's name, or its path below the directory given) under
// DIR, with the extension --format names.
std::string output_name(const Options& o, fs::path relative) {
  if (!o.format.empty()) relative.replace_extension(lower(o.format));
  // Normalizing gives "out/./a.wav" and "out/a.wav" one spelling, which plan_batch needs because
  // it finds clashes by comparing strings.
  return (fs::path(o.output_dir) / relative).lexically_normal().string();
}

// Rounds to the nearest second first: 59.6 becomes 60 and prints "1:00", 3725.4 prints "1:02:05".
std::string clock_text(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}

// Frames the header of `path` announces; -1 when it does not say or `path`
// is no regular file (a pipe's header is for the conversion to read).
int64_t announced_frames(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return -1;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return -1;
  sf_close(f);
  // Negative and implausibly large counts are treated as unknown, which also keeps them out of the
  // sum in Progress.
  return info.frames >= 0 && info.frames < SF_COUNT_MAX / 2 ? info.frames : -1;
}

// The line on a terminal: files done, frames read, time elapsed and left.
class Progress {
 public:
  Progress(const std::vector<BatchFile>& files, bool shown) : shown_(shown), files_(files.size()) {
    if (!shown_) return;
    for (const BatchFile& f : files) {
      const int64_t n = announced_frames(f.input);
      if (n < 0) {
        // One unknown length makes the sum useless, so the total is marked unknown and draw()
        // measures by files instead.
        total_frames_ = -1;
        break;
      }
      total_frames_ += n;
    }
  }

  void draw(std::size_t done, int64_t frames) {
    if (!shown_) return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Time left in proportion to the frames still to read, or to the files
    // when a length is unknown.
    double part = 0.0;
    if (total_frames_ > 0) {
      part = static_cast<double>(frames) / static_cast<double>(total_frames_);
    } else if (files_ > 0) {
      part = static_cast<double>(done) / static_cast<double>(files_);
    }
    std::string left = "time left unknown";
    // Nothing is estimated in the first half second or before any progress, which also avoids
    // dividing by zero. A quarter done after 30 s gives 30 * 0.75 / 0.25 = 90, shown as "about
    // 1:30 left".
    if (part > 0.0 && elapsed > 0.5) {
      left = "about " + clock_text(elapsed * (1.0 - std::min(part, 1.0)) / part) + " left";
    }
    // The carriage return overwrites the previous line and the escape sequence erases what a
    // longer one left behind.
    std::fprintf(stderr, "\r%zu of %zu files, %lld frames, %s elapsed, %s\033[K", done, files_,
                 static_cast<long long>(frames), clock_text(elapsed).c_str(), left.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  // Takes the line away before other lines are printed.
  void clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool shown_;
  std::size_t files_;
  int64_t total_frames_ = 0;
  bool drawn_ = false;
  // Initialized before the constructor body runs, so the time spent reading headers counts as
  // elapsed.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// One slot per input. The worker fills it under the lock, and run_batch reads code and report once
// finished is set.
struct Outcome {
  bool finished = false;
  int code = kExitOk;
  Report report;
};

// The conversion of one file of the batch, its output's directory made
// first.
int convert_batch_file(const Options& o, const BatchFile& file, std::atomic<int64_t>* frames,
                       Report* report) {
  FileTask task;
  task.input = file.input;
  task.output = file.output;
  task.frames_read = frames;
  // Settled before the directory is made, so a refused format leaves no empty directory behind.
  const int rc = resolve_output_format(o, &task, report);
  if (rc != kExitOk) return rc;
  const fs::path parent = fs::path(file.output).parent_path();
  std::error_code ec;
  if (!parent.empty() && !fs::is_directory(parent, ec)) {
    // Two workers may get here for the same parent; a directory that exists by then is no error
    // for create_directories.
    fs::create_directories(parent, ec);
    if (ec) {
      // Goes into the report, not straight to stderr, so that it comes out in this file's turn.
      report->err +=
          std::string(kProg) + ": cannot write '" + file.output + "': " + ec.message() + "\n";
      return kExitOutput;
    }
  }
  return convert_file(o, task, report);
}

}  // namespace

int plan_batch(const Options& o, std::vector<BatchFile>* files) {
  for (const std::string& input : o.inputs) {
    if (input == "-") {
      return error(kExitUsage, "standard input cannot be one of the inputs of -o DIR; see --help");
    }
    std::error_code ec;
    if (o.recursive && fs::is_directory(input, ec)) {
      std::vector<BatchFile> found;
      // On an error the iterator becomes the end iterator, so the loop stops as if finished; ec,
      // tested after it, tells the two apart.
      for (auto it = fs::recursive_directory_iterator(input, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!is_audio_file(*it)) continue;
        // The path below the input is kept: "music/a/b.wav" under "music" goes to "a/b.wav" in the
        // output directory.
        found.push_back(
            {it->path().string(), output_name(o, it->path().lexically_relative(input))});
      }
      if (ec) return error(kExitInput, "cannot read '" + input + "': " + ec.message());
      // Directory order is unspecified; sorting makes reports and exit status repeatable. Just
      // this directory's files are sorted, so the inputs keep their command-line order.
      std::sort(found.begin(), found.end(),
                [](const BatchFile& a, const BatchFile& b) { return a.input < b.input; });
      files->insert(files->end(), found.begin(), found.end());
    } else {
      // A directory without --recursive fails as an input of its own.
      files->push_back({input, output_name(o, fs::path(input).filename())});
    }
  }
  std::map<std::string, std::string> writer;
  for (const BatchFile& f : *files) {
    const auto [it, fresh] = writer.emplace(f.output, f.input);
    // emplace leaves an existing entry alone, so it->second is the earlier input. "a/x.wav" and
    // "b/x.wav" given as files clash here, since both keep just their name.
    if (!fresh) {
      return error(kExitUsage, "'" + it->second + "' and '" + f.input + "' would both write '" +
                                   f.output + "'");
    }
  }
  return kExitOk;
}

int run_batch(const Options& o) {
  std::error_code ec;
  if (fs::exists(o.output_dir, ec) && !fs::is_directory(o.output_dir, ec)) {
    return error(kExitOutput, "cannot write to '" + o.output_dir + "': not a directory");
  }
  std::vector<BatchFile> files;
  const int planned = plan_batch(o, &files);
  if (planned != kExitOk) return planned;
  // Created after planning, so a usage error leaves nothing on disk.
  if (!fs::is_directory(o.output_dir, ec)) {
    fs::create_directories(o.output_dir, ec);
    if (ec) return error(kExitOutput, "cannot write to '" + o.output_dir + "': " + ec.message());
  }

  std::vector<Outcome> outcomes(files.size());
  std::mutex lock;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  std::atomic<int64_t> frames{0};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // No more threads than files: 3 files on 8 cores get 3 workers. hardware_concurrency() may
  // return 0, hence the floor of 1 above.
  const std::size_t workers =
      std::min<std::size_t>(o.jobs > 0 ? static_cast<std::size_t>(o.jobs) : cores, files.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < workers; ++t) {
    threads.emplace_back([&] {
      // Each increment hands an index to a single worker; one at or past the end stops that
      // worker.
      for (std::size_t i = next++; i < files.size(); i = next++) {
        Report report;
        const int code = convert_batch_file(o, files[i], &frames, &report);
        // Taken after the conversion, so the lock is held just to store the result.
        const std::lock_guard<std::mutex> guard(lock);
        outcomes[i].code = code;
        outcomes[i].report = std::move(report);
        outcomes[i].finished = true;
        finished.notify_one();
      }
    });
  }

  // Reports are printed in the order of the inputs, each as soon as it and
  // those before it are done.
  Progress progress(files, !o.quiet && isatty(STDERR_FILENO));
  int status = kExitOk;
  std::size_t printed = 0;
  std::size_t done = 0;
  std::unique_lock<std::mutex> guard(lock);
  while (printed < files.size()) {
    // A notification sent while nobody waits is lost, so the timeout bounds the delay; it also
    // refreshes the frame count during long files. The flags are checked afresh each time, which
    // makes spurious wakeups harmless.
    finished.wait_for(guard, std::chrono::milliseconds(200));
    done = static_cast<std::size_t>(std::count_if(outcomes.begin(), outcomes.end(),
                                                  [](const Outcome& x) { return x.finished; }));
    if (printed < files.size() && outcomes[printed].finished) progress.clear();
    // If the third file ends first, its report is held until the first two are printed.
    for (; printed < files.size() && outcomes[printed].finished; ++printed) {
      const Outcome& x = outcomes[printed];
      std::fputs(x.report.out.c_str(), stdout);
      // Pushes the report out ahead of this file's stderr lines when both streams go to one place.
      std::fflush(stdout);
      std::fputs(x.report.err.c_str(), stderr);
      // Keeps the first failure in input order, not the first to happen.
      if (x.code != kExitOk && status == kExitOk) status = x.code;
    }
    progress.draw(done, frames.load(std::memory_order_relaxed));
  }
  // Every outcome is stored by now; the workers have only to find that no index is left.
  guard.unlock();
  progress.clear();
  for (std::thread& t : threads) t.join();
  return status;
}

}  // namespace zir_cli
