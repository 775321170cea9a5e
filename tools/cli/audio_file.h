// SPDX-License-Identifier: MIT
// Audio files through libsndfile: any readable input, read as 16-bit values
// (wider and floating-point samples rounded, out-of-range ones clipped and
// counted), and 16-bit PCM output in one of the lossless containers,
// written to a temporary file beside the output that replaces it only once
// the conversion has succeeded.
#ifndef ZIR_RESAMPLE_AUDIO_FILE_H
#define ZIR_RESAMPLE_AUDIO_FILE_H

#include <sndfile.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream_convert.h"

namespace zir_cli {

// The file an open descriptor leads to.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
  bool same_as(const FileIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

class InputFile : public FrameSource {
 public:
  InputFile();
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  // Opens `path` ("-": standard input); false with a message when it cannot
  // be opened as audio.
  bool open(const std::string& path, std::string* message);
  int64_t read(int16_t* buf, int64_t frames) override;
  int32_t rate() const { return info_.samplerate; }
  int32_t channels() const { return info_.channels; }
  // Frames the header announces; -1 when it does not say (a stream).
  int64_t frames() const;
  // "WAV, 16-bit PCM" and the like.
  std::string format_name() const;
  // What reading at 16 bits loses, as "24-bit samples" or "32-bit float
  // samples"; empty when nothing is lost.
  std::string wider_samples() const;
  // Floating-point samples beyond full scale, clipped while reading.
  int64_t clipped_samples() const { return clipped_; }
  const FileIdentity& identity() const { return identity_; }
  // True when the header announces more audio data than the file holds
  // (libsndfile then reads what is there).
  bool header_announces_more() const;
  // True when the FLAC decoder met damaged frames: errors other than the one
  // loss of sync where a cut-short file ends.
  bool has_undecodable_frames() const;
  // Bytes that follow a WAV data chunk whose size field says 0 (libsndfile
  // reads no audio from it); 0 when the data chunk is not empty or nothing
  // follows.
  int64_t bytes_after_empty_data_chunk() const;
  bool is_flac() const { return (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC; }

 private:
  enum class Reader { kShort, kInt, kFloat };
  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
  int fd_ = -1;
  bool own_fd_ = false;
  Reader reader_ = Reader::kShort;
  int64_t clipped_ = 0;
  int64_t frames_read_ = 0;
  FileIdentity identity_;
  std::vector<int32_t> ints_;
  std::vector<double> doubles_;
  // FLAC from a pipe, read through a replay of its start.
  struct PipeReplay;
  std::unique_ptr<PipeReplay> replay_;
};

// Containers the tool writes (16-bit PCM in each).
struct OutputFormat {
  const char* name;  // --format value and the usual extension
  int major;         // SF_FORMAT_WAV, ...
  bool limit_4gib;   // its sizes are 32-bit fields
  bool streams;      // libsndfile writes it to a pipe (no header rewritten at the end)
};

// The format for --format `name`; nullptr when it is not one of them.
const OutputFormat* output_format_named(const std::string& name);
// The format the output name's extension asks for: WAV when the name has no
// extension (or is "-"); nullptr for an extension of no accepted format.
const OutputFormat* output_format_for_path(const std::string& path);
// "wav, w64, rf64, aiff (aif), au, caf, flac".
std::string accepted_output_formats();
const OutputFormat& rf64_format();
// The container a pipe gets when its name asks for none.
const OutputFormat& pipe_format();

// Audio data, in bytes, that a container with 32-bit sizes takes: 4 GiB less
// room for its header chunks.
constexpr uint64_t kContainerSizeLimit = 0xFFFFFFFFull - 4096;

// True when the output `path` ("-": standard output) is a pipe or a socket,
// which cannot be sought back to finish a header.
bool output_is_stream(const std::string& path);

class OutputFile : public FrameSink {
 public:
  ~OutputFile() override;
  // Opens the output `path` ("-": standard output) for `format`. A regular
  // file (or a new name) is written through a temporary file in the same
  // directory; anything else (a device, a pipe) is written directly. With
  // unknown_length, a WAV output is written as RF64 that becomes plain WAV
  // when it stays small. size_limit (0: none) is the most audio data, in
  // bytes, the container takes: a write that would pass it fails, and
  // limit_passed() then says so.
  bool create(const std::string& path, const OutputFormat& format, int32_t rate, int32_t channels,
              bool unknown_length, uint64_t size_limit, std::string* message);
  bool write(const int16_t* buf, int64_t frames) override;
  bool limit_passed() const { return limit_passed_; }
  // Finishes the file and moves the temporary file into place; false with a
  // message when the last writes or the rename failed (the temporary file is
  // then gone and a previous output untouched).
  bool close(std::string* message);
  // Abandons the output: removes the temporary file; a previous output, a
  // device or a pipe stays as it was.
  void discard();
  std::string format_name() const;
  // Samples written at full scale (-32768 or 32767).
  int64_t full_scale_samples() const { return full_scale_; }

 private:
  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
  int fd_ = -1;
  std::string final_path_;  // where the temporary file goes on success
  std::string temp_path_;   // empty when writing directly
  mode_t mode_ = 0;
  int64_t full_scale_ = 0;
  uint64_t size_limit_ = 0;
  uint64_t bytes_ = 0;
  bool limit_passed_ = false;
};

// The file `path` names ("-": standard output), following links; unknown
// when nothing exists there.
FileIdentity identity_of_output(const std::string& path);

// Makes SIGINT, SIGTERM and SIGHUP remove every temporary output file before
// the tool ends. Call it before any other thread starts: the signals are
// then held back in every thread and taken by one that waits for them.
void remove_temporary_output_on_signals();

}  // namespace zir_cli

#endif
