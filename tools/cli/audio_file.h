// Audio files through libsndfile: any readable input, output in the format
// its name asks for (WAV when the name says nothing libsndfile knows).
#ifndef ZIR_RESAMPLE_AUDIO_FILE_H
#define ZIR_RESAMPLE_AUDIO_FILE_H

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "stream_convert.h"

namespace zir_cli {

class InputFile : public FrameSource {
 public:
  ~InputFile() override;
  // false with a message when the file cannot be opened as audio.
  bool open(const std::string& path, std::string* message);
  int64_t read(int16_t* buf, int64_t frames) override;
  int32_t rate() const { return info_.samplerate; }
  int32_t channels() const { return info_.channels; }
  int64_t frames() const { return info_.frames; }
  // "WAV, 16-bit PCM" and the like.
  std::string format_name() const;
  bool is_pcm16() const { return (info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16; }

 private:
  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
};

class OutputFile : public FrameSink {
 public:
  ~OutputFile() override;
  // Creates the file; false with a message when it cannot be written.
  bool create(const std::string& path, int32_t rate, int32_t channels, std::string* message);
  bool write(const int16_t* buf, int64_t frames) override;
  // Closes the file; false with a message when the last writes failed.
  bool close(std::string* message);
  // Closes and deletes a partly written regular file.
  void discard();
  std::string format_name() const;

 private:
  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
  std::string path_;  // deleted by discard(); empty when the name is not a regular file
};

// The major format (SF_FORMAT_WAV, ...) that the file name's extension asks for.
int output_major_format(const std::string& path);

// True when both names lead to the same existing file.
bool same_file(const std::string& a, const std::string& b);

}  // namespace zir_cli

#endif
