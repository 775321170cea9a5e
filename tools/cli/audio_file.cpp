// SPDX-License-Identifier: MIT
#include "audio_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace zir_cli {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The dot has to come after the last slash, so "takes.old/song" gives an empty string while
// "takes/Song.WAV" gives "wav". A name that ends in a dot also gives an empty string, which
// output_format_for_path() treats like no extension.
std::string extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return lower(path.substr(dot + 1));
}

std::string major_name(int format) {
  // The container and the encoding share one int. Masking leaves just the container bits, so the
  // lookup finds the container's name; subtype_name() does the same with the other mask. The query
  // concerns no open file, hence the null handle.
  SF_FORMAT_INFO fi{};
  fi.format = format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &fi, sizeof fi) == 0 && fi.name != nullptr) {
    return fi.name;
  }
  return "unknown format";
}

std::string subtype_name(int format) {
  SF_FORMAT_INFO fi{};
  fi.format = format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &fi, sizeof fi) == 0 && fi.name != nullptr) {
    return fi.name;
  }
  return "unknown encoding";
}

std::string describe_format(int format) { return major_name(format) + ", " + subtype_name(format); }

FileIdentity identity_of_stat(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.known = true;
  return id;
}

constexpr OutputFormat kFormats[] = {
    {"wav", SF_FORMAT_WAV, true, false},    {"w64", SF_FORMAT_W64, false, false},
    {"rf64", SF_FORMAT_RF64, false, false}, {"aiff", SF_FORMAT_AIFF, true, false},
    {"au", SF_FORMAT_AU, true, true},       {"caf", SF_FORMAT_CAF, false, false},
    {"flac", SF_FORMAT_FLAC, false, true},
};

// Temporary outputs that exist now, removed when a handled signal comes. The
// thread that takes the signals holds the lock from the removal until the
// process ends, so no temporary file is made or renamed after it.
std::mutex g_temp_lock;
std::set<std::string> g_temp_paths;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t cleanup_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  return set;
}

[[noreturn]] void remove_temps_on_signal(sigset_t set) {
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  g_temp_lock.lock();
  for (const std::string& p : g_temp_paths) unlink(p.c_str());
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// Creates the temporary file from `templ` (mkstemp) and registers its name
// in one step; returns the descriptor or -1.
int create_temp_file(std::string* templ) {
  const std::lock_guard<std::mutex> lock(g_temp_lock);
  const int fd = mkstemp(templ->data());
  if (fd >= 0) g_temp_paths.insert(*templ);
  return fd;
}

// Moves the temporary file to `final_path` and forgets it; false (errno set)
// when the rename fails, the file then still registered.
bool rename_temp_file(const std::string& temp, const std::string& final_path) {
  const std::lock_guard<std::mutex> lock(g_temp_lock);
  if (rename(temp.c_str(), final_path.c_str()) != 0) return false;
  g_temp_paths.erase(temp);
  return true;
}

void remove_temp_file(const std::string& temp) {
  const std::lock_guard<std::mutex> lock(g_temp_lock);
  unlink(temp.c_str());
  g_temp_paths.erase(temp);
}

// Saturates instead of wrapping: 40000 becomes 32767 and adds one to *clipped, while 32767 itself
// passes uncounted.
int16_t clip_to_16(long v, int64_t* clipped) {
  if (v > INT16_MAX) {
    ++*clipped;
    return INT16_MAX;
  }
  if (v < INT16_MIN) {
    ++*clipped;
    return INT16_MIN;
  }
  return static_cast<int16_t>(v);
}

}  // namespace

const OutputFormat* output_format_named(const std::string& name) {
  const std::string n = lower(name);
  for (const OutputFormat& f : kFormats) {
    if (n == f.name) return &f;
  }
  return nullptr;
}

const OutputFormat* output_format_for_path(const std::string& path) {
  std::string ext = path == "-" ? "" : extension(path);
  if (ext.empty()) return &kFormats[0];
  if (ext == "aif" || ext == "aifc") ext = "aiff";
  if (ext == "snd") ext = "au";
  return output_format_named(ext);
}

std::string accepted_output_formats() { return "wav, w64, rf64, aiff (aif), au, caf, flac"; }

const OutputFormat& rf64_format() { return kFormats[2]; }

const OutputFormat& pipe_format() { return kFormats[4]; }

bool output_is_stream(const std::string& path) {
  struct stat st {};
  const int rc = path == "-" ? fstat(STDOUT_FILENO, &st) : stat(path.c_str(), &st);
  return rc == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

FileIdentity identity_of_output(const std::string& path) {
  struct stat st {};
  const int rc = path == "-" ? fstat(STDOUT_FILENO, &st) : stat(path.c_str(), &st);
  // A failed stat gives an identity with known false, which same_as() never matches, so an output
  // that does not exist yet cannot be taken for the input.
  return rc == 0 ? identity_of_stat(st) : FileIdentity{};
}

void remove_temporary_output_on_signals() {
  const sigset_t set = cleanup_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(remove_temps_on_signal, set).detach();
}

// A pipe read from its start, with the first bytes kept so that a reader can
// go back among them; past them it only reads on.
struct InputFile::PipeReplay {
  static constexpr std::size_t kKept = 1 << 20;
  int fd = -1;
  std::string kept;  // the stream's first bytes, all that was taken while keeping
  bool keeping = true;
  bool ended = false;    // the pipe's writer has closed it
  sf_count_t pos = 0;    // where the reader stands
  sf_count_t taken = 0;  // bytes read from the pipe

  // Reads up to n bytes from the pipe; returns the count (0 at the end).
  sf_count_t take(char* to, sf_count_t n) {
    sf_count_t got = 0;
    while (got < n) {
      const ssize_t r = ::read(fd, to + got, static_cast<std::size_t>(n - got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        ended = r == 0;
        break;
      }
      got += r;
    }
    if (keeping && kept.size() + static_cast<std::size_t>(got) <= kKept) {
      kept.append(to, static_cast<std::size_t>(got));
    } else if (keeping) {
      keeping = false;
      std::string().swap(kept);
    }
    taken += got;
    return got;
  }

  static SF_VIRTUAL_IO io() {
    SF_VIRTUAL_IO v{};
    v.get_filelen = [](void*) -> sf_count_t { return SF_COUNT_MAX; };
    v.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
      auto* p = static_cast<PipeReplay*>(user);
      const sf_count_t target = whence == SEEK_SET   ? offset
                                : whence == SEEK_CUR ? p->pos + offset
                                                     : -1;
      if (target < 0) return -1;
      if (target < p->taken && !p->keeping) return -1;
      char skip[4096];
      while (p->taken < target) {
        const sf_count_t n = std::min<sf_count_t>(target - p->taken, sizeof skip);
        if (p->take(skip, n) != n) return -1;
      }
      p->pos = target;
      return p->pos;
    };
    v.read = [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
      auto* p = static_cast<PipeReplay*>(user);
      char* to = static_cast<char*>(ptr);
      sf_count_t done = 0;
      if (p->pos < p->taken) {
        // Only kept bytes lie behind the pipe's position (see seek).
        const sf_count_t n = std::min(count, p->taken - p->pos);
        std::memcpy(to, p->kept.data() + p->pos, static_cast<std::size_t>(n));
        done = n;
      }
      done += p->take(to + done, count - done);
      p->pos += done;
      return done;
    };
    v.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    v.tell = [](void* user) -> sf_count_t { return static_cast<PipeReplay*>(user)->pos; };
    return v;
  }
};

namespace {

// libsndfile closes the descriptor it was given when an open fails, whatever
// its close flag says, and keeps the text of the last failed open in one
// process-wide place. Files are opened on several threads at once: each open
// hands libsndfile a duplicate that it owns (closed by it on failure and at
// sf_close), so a descriptor of ours is never closed twice, and opens take
// turns so that the error text read is the one of this open.
std::mutex g_sndfile_open;

SNDFILE* open_duplicate(int fd, int mode, SF_INFO* info, std::string* message) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    *message = std::strerror(errno);
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(g_sndfile_open);
  SNDFILE* file = sf_open_fd(copy, mode, info, SF_TRUE);
  if (file == nullptr) *message = sf_strerror(nullptr);
  return file;
}

// The process's file-creation mask, read once: reading it means setting it,
// which would race with the other threads' reads.
mode_t creation_mask() {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

// True when the pipe `fd` begins with `magic`, looked at without taking
// anything from it (tee copies what the pipe holds into another pipe).
bool pipe_starts_with(int fd, const char* magic) {
  const std::size_t want = std::strlen(magic);
  int copy[2];
  if (pipe(copy) != 0) return false;
  std::string seen;
  for (int tries = 0; tries < 5000; ++tries) {
    const ssize_t n = tee(fd, copy[1], want, 0);
    if (n <= 0) break;  // the end, or not a pipe tee can copy
    char buf[16];
    const ssize_t r = ::read(copy[0], buf, static_cast<std::size_t>(n));
    seen.assign(buf, static_cast<std::size_t>(std::max<ssize_t>(r, 0)));
    if (seen.size() >= want || seen.compare(0, seen.size(), magic, seen.size()) != 0) break;
    usleep(1000);  // fewer bytes than the magic so far: wait for the writer
  }
  close(copy[0]);
  close(copy[1]);
  return seen.size() >= want && seen.compare(0, want, magic) == 0;
}

}  // namespace

InputFile::InputFile() = default;

InputFile::~InputFile() {
  // libsndfile goes first because it still works on the descriptor. The descriptor was opened with
  // SF_FALSE, so sf_close leaves it to this class, and standard input is left open since own_fd_
  // stays false for it.
  if (file_ != nullptr) sf_close(file_);
  if (own_fd_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::open(const std::string& path, std::string* message) {
  if (path == "-") {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      *message = std::strerror(errno);
      return false;
    }
    own_fd_ = true;
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    *message = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *message = "is a directory";
    return false;
  }
  identity_ = identity_of_stat(st);
  if (S_ISFIFO(st.st_mode) && pipe_starts_with(fd_, "fLaC")) {
    // libsndfile's FLAC reader goes back to the start after it has looked
    // at the header, which a pipe cannot do: the start is replayed.
    replay_ = std::make_unique<PipeReplay>();
    replay_->fd = fd_;
    SF_VIRTUAL_IO io = PipeReplay::io();
    std::lock_guard<std::mutex> hold(g_sndfile_open);
    file_ = sf_open_virtual(&io, SFM_READ, &info_, replay_.get());
    if (file_ == nullptr) {
      *message = sf_strerror(nullptr);
      return false;
    }
  } else {
    file_ = open_duplicate(fd_, SFM_READ, &info_, message);
    if (file_ == nullptr) return false;
  }
  switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
      reader_ = Reader::kInt;
      break;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      reader_ = Reader::kFloat;
      sf_command(file_, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
      break;
    default:
      reader_ = Reader::kShort;
      break;
  }
  return true;
}

int64_t InputFile::frames() const {
  // libsndfile announces the largest count it can for a stream of unknown
  // length: SF_COUNT_MAX, or (an AU stream) the frames SF_COUNT_MAX bytes
  // would hold. No file announces 2^50 frames (800 years at 44100 Hz).
  return info_.frames >= 0 && info_.frames < (int64_t{1} << 50) ? info_.frames : -1;
}

int64_t InputFile::read(int16_t* buf, int64_t frames) {
  sf_count_t n = 0;
  const std::size_t count =
      static_cast<std::size_t>(frames) * static_cast<std::size_t>(info_.channels);
  switch (reader_) {
    case Reader::kShort:
      n = sf_readf_short(file_, buf, frames);
      break;
    case Reader::kInt: {
      // Left-justified 32-bit values, rounded to the upper 16 bits.
      ints_.resize(count);
      n = sf_readf_int(file_, ints_.data(), frames);
      const std::size_t got =
          static_cast<std::size_t>(n) * static_cast<std::size_t>(info_.channels);
      int64_t ignored = 0;  // rounding up to 32768 is a loss below one step, not a clip
      for (std::size_t i = 0; i < got; ++i) {
        const long v = static_cast<long>((static_cast<int64_t>(ints_[i]) + 0x8000) >> 16);
        buf[i] = clip_to_16(v, &ignored);
      }
      break;
    }
    case Reader::kFloat: {
      // Full scale is 1.0 = 32768, as libsndfile scales 16-bit PCM.
      doubles_.resize(count);
      n = sf_readf_double(file_, doubles_.data(), frames);
      const std::size_t got =
          static_cast<std::size_t>(n) * static_cast<std::size_t>(info_.channels);
      for (std::size_t i = 0; i < got; ++i) {
        const double x = doubles_[i] * 32768.0;
        if (std::isnan(x)) {
          buf[i] = 0;
          ++clipped_;
        } else if (x >= 32767.5) {
          buf[i] = INT16_MAX;
          ++clipped_;
        } else if (x < -32768.5) {
          buf[i] = INT16_MIN;
          ++clipped_;
        } else {
          buf[i] = static_cast<int16_t>(std::lrint(x));
        }
      }
      break;
    }
  }
  if (n == 0 && sf_error(file_) != SF_ERR_NO_ERROR) {
    // The FLAC reader reports the end as an error where it cannot tell it
    // from the length: on a pipe, or in a stream of unknown length.
    if (is_flac() && (replay_ || this->frames() < 0) && !has_undecodable_frames()) return 0;
    return -1;
  }
  frames_read_ += n;
  return n;
}

bool InputFile::header_announces_more() const {
  // libsndfile's log of the header has "data : 6400 (should be 1956)" when
  // the data chunk (SSND in AIFF) is cut short.
  char log[8192] = {0};
  sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log - 1);
  const char* p = log;
  while (*p != '\0') {
    long long announced = 0;
    long long present = 0;
    char chunk[8] = {0};
    // Tried on each line of the log. The example above gives announced 6400 and present 1956, so
    // it counts as cut short; lines that do not yield all three fields are passed over.
    if (std::sscanf(p, "%4s : %lld (should be %lld)", chunk, &announced, &present) == 3 &&
        (std::strcmp(chunk, "data") == 0 || std::strcmp(chunk, "SSND") == 0) &&
        present < announced) {
      return true;
    }
    const char* nl = std::strchr(p, '\n');
    if (nl == nullptr) break;
    p = nl + 1;
  }
  return false;
}

bool InputFile::has_undecodable_frames() const {
  if (!is_flac()) return false;
  // libsndfile logs each decoder error as "ERROR : FLAC__STREAM_DECODER_...";
  // a file cut short ends in one loss of sync and the end of the stream.
  char log[16384] = {0};
  sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log - 1);
  int errors = 0;
  for (const char* p = std::strstr(log, "ERROR : FLAC__STREAM_DECODER_ERROR"); p != nullptr;
       p = std::strstr(p + 1, "ERROR : FLAC__STREAM_DECODER_ERROR")) {
    ++errors;
  }
  const bool stream_ended =
      std::strstr(log, "returned FLAC__STREAM_DECODER_END_OF_STREAM") != nullptr;
  const bool stopped = std::strstr(log, "process_single returned false") != nullptr ||
                       std::strstr(log, "FLAC__STREAM_DECODER_ABORTED") != nullptr;
  // From a pipe the decoder stops where the pipe ends, as it cannot tell
  // the end from the length.
  if (replay_ && replay_->ended && errors <= 1 && frames_read_ > 0) return false;
  return stopped || errors > 1 || (errors == 1 && !stream_ended);
}

int64_t InputFile::bytes_after_empty_data_chunk() const {
  // The header's log: "Length : 32044", "data : 0", then the parser meets
  // the audio as "*** Unknown chunk marker (20000) at position 44".
  char log[8192] = {0};
  sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log - 1);
  long long length = 0;
  const char* len = std::strstr(log, "Length : ");
  if (len == nullptr || std::sscanf(len, "Length : %lld", &length) != 1) return 0;
  const char* data = std::strstr(log, "\ndata : 0\n");
  if (data == nullptr) return 0;
  const char* marker = std::strstr(data, "Unknown chunk marker");
  long long position = 0;
  const char* at = marker == nullptr ? nullptr : std::strstr(marker, "at position ");
  if (at == nullptr || std::sscanf(at, "at position %lld", &position) != 1) return 0;
  return length > position ? length - position : 0;
}

std::string InputFile::format_name() const { return describe_format(info_.format); }

std::string InputFile::wider_samples() const {
  switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
      return "24-bit samples";
    case SF_FORMAT_PCM_32:
      return "32-bit samples";
    case SF_FORMAT_FLOAT:
      return "32-bit float samples";
    case SF_FORMAT_DOUBLE:
      return "64-bit float samples";
    default:
      return "";
  }
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::create(const std::string& path, const OutputFormat& format, int32_t rate,
                        int32_t channels, bool unknown_length, uint64_t size_limit,
                        std::string* message) {
  size_limit_ = size_limit;
  bytes_ = 0;
  limit_passed_ = false;
  info_ = SF_INFO{};
  info_.samplerate = rate;
  info_.channels = channels;
  const bool auto_rf64 = unknown_length && format.major == SF_FORMAT_WAV;
  info_.format = (auto_rf64 ? SF_FORMAT_RF64 : format.major) | SF_FORMAT_PCM_16;
  if (!sf_format_check(&info_)) {
    *message = "libsndfile cannot write " + major_name(format.major) + " with " +
               std::to_string(channels) + " channel(s) at " + std::to_string(rate) + " Hz";
    return false;
  }
  if (path == "-") {
    file_ = open_duplicate(STDOUT_FILENO, SFM_WRITE, &info_, message);
  } else {
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
      // A device, a pipe or a directory: written directly, never removed.
      std::lock_guard<std::mutex> hold(g_sndfile_open);
      file_ = sf_open(path.c_str(), SFM_WRITE, &info_);
      if (file_ == nullptr) *message = sf_strerror(nullptr);
    } else {
      // A link to a regular file is followed: the file it leads to is
      // replaced, the link stays.
      final_path_ = path;
      if (exists) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) final_path_ = resolved;
        mode_ = st.st_mode & 07777;
      } else {
        mode_ = 0666 & ~creation_mask();
      }
      const std::size_t slash = final_path_.find_last_of('/');
      const std::string dir = slash == std::string::npos ? "" : final_path_.substr(0, slash + 1);
      const std::string base =
          slash == std::string::npos ? final_path_ : final_path_.substr(slash + 1);
      std::string temp = dir + "." + base + ".zir-XXXXXX";
      fd_ = create_temp_file(&temp);
      if (fd_ < 0) {
        *message = std::strerror(errno);
        return false;
      }
      temp_path_ = temp;
      file_ = open_duplicate(fd_, SFM_WRITE, &info_, message);
    }
  }
  if (file_ == nullptr) {
    discard();
    return false;
  }
  if (auto_rf64) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  return true;
}

bool OutputFile::write(const int16_t* buf, int64_t frames) {
  const int64_t count = frames * info_.channels;
  const uint64_t bytes = static_cast<uint64_t>(count) * 2;
  if (size_limit_ != 0 && bytes_ + bytes > size_limit_) {
    limit_passed_ = true;
    return false;
  }
  bytes_ += bytes;
  for (int64_t i = 0; i < count; ++i) {
    if (buf[i] == INT16_MAX || buf[i] == INT16_MIN) ++full_scale_;
  }
  return sf_writef_short(file_, buf, frames) == frames;
}

bool OutputFile::close(std::string* message) {
  if (file_ == nullptr) return true;
  sf_write_sync(file_);
  const int err = sf_error(file_);
  std::string text = err != SF_ERR_NO_ERROR ? sf_strerror(file_) : "";
  const int rc = sf_close(file_);
  file_ = nullptr;
  if (err != SF_ERR_NO_ERROR || rc != 0) {
    *message = text.empty() ? sf_error_number(rc) : text;
    discard();
    return false;
  }
  if (!temp_path_.empty()) {
    const int fd = fd_;
    fd_ = -1;
    bool ok = fchmod(fd, mode_) == 0 && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || !rename_temp_file(temp_path_, final_path_)) {
      *message = std::strerror(errno);
      discard();
      return false;
    }
    temp_path_.clear();
  }
  return true;
}

void OutputFile::discard() {
  if (file_ != nullptr) {
    sf_close(file_);
    file_ = nullptr;
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    remove_temp_file(temp_path_);
    temp_path_.clear();
  }
}

std::string OutputFile::format_name() const { return describe_format(info_.format); }

}  // namespace zir_cli
