#include "audio_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace zir_cli {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return lower(path.substr(dot + 1));
}

std::string major_name(int format) {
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

}  // namespace

int output_major_format(const std::string& path) {
  const std::string ext = extension(path);
  if (ext.empty()) return SF_FORMAT_WAV;
  // Common spellings libsndfile's own list does not carry.
  if (ext == "aif") return SF_FORMAT_AIFF;
  if (ext == "ogg") return SF_FORMAT_OGG;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO fi{};
    fi.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.extension != nullptr &&
        lower(fi.extension) == ext) {
      return fi.format;
    }
  }
  return SF_FORMAT_WAV;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

InputFile::~InputFile() {
  if (file_ != nullptr) sf_close(file_);
}

bool InputFile::open(const std::string& path, std::string* message) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *message = "is a directory";
    return false;
  }
  file_ = sf_open(path.c_str(), SFM_READ, &info_);
  if (file_ == nullptr) {
    *message = sf_strerror(nullptr);
    return false;
  }
  return true;
}

int64_t InputFile::read(int16_t* buf, int64_t frames) {
  const sf_count_t n = sf_readf_short(file_, buf, frames);
  if (n == 0 && sf_error(file_) != SF_ERR_NO_ERROR) return -1;
  return n;
}

std::string InputFile::format_name() const { return describe_format(info_.format); }

OutputFile::~OutputFile() {
  if (file_ != nullptr) sf_close(file_);
}

bool OutputFile::create(const std::string& path, int32_t rate, int32_t channels,
                        std::string* message) {
  const int major = output_major_format(path);
  info_ = SF_INFO{};
  info_.samplerate = rate;
  info_.channels = channels;
  info_.format = major | SF_FORMAT_PCM_16;
  if (!sf_format_check(&info_)) {
    // Formats without 16-bit PCM (Ogg and the like): their first encoding.
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
      SF_FORMAT_INFO fi{};
      fi.format = i;
      sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &fi, sizeof fi);
      info_.format = major | fi.format;
      found = sf_format_check(&info_) != 0;
    }
    if (!found) {
      *message = "libsndfile cannot write " + major_name(major) + " with " +
                 std::to_string(channels) + " channel(s) at " + std::to_string(rate) + " Hz";
      return false;
    }
  }
  // A partly written file is deleted on failure only when it is a regular
  // file (or new), never a device or a pipe the name leads to.
  struct stat st {};
  const bool removable = stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
  file_ = sf_open(path.c_str(), SFM_WRITE, &info_);
  if (file_ == nullptr) {
    *message = sf_strerror(nullptr);
    return false;
  }
  if (removable) path_ = path;
  return true;
}

bool OutputFile::write(const int16_t* buf, int64_t frames) {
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
    return false;
  }
  return true;
}

void OutputFile::discard() {
  if (file_ != nullptr) {
    sf_close(file_);
    file_ = nullptr;
  }
  if (!path_.empty()) unlink(path_.c_str());
}

std::string OutputFile::format_name() const { return describe_format(info_.format); }

}  // namespace zir_cli
