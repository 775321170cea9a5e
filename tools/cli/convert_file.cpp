// SPDX-License-Identifier: MIT
#include "convert_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "engine_info.h"
#include "stream_convert.h"

namespace zir_cli {
namespace {

// Converts one audio file and gathers everything it has to say as text in a Report.
// resolve_output_format settles the container beforehand; convert_file then runs a FileConversion,
// whose steps open and check the input, make the converter, choose block length and container, and
// write the output. The steps share state through members, so their order matters: the converter's
// description fixes the block, and the block enters the size estimate that may change the
// container. The first step to fail puts its message in the report and its exit status ends the
// run.
std::string channels_text(int32_t channels) {
  return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

std::string frames_text(int64_t frames) {
  return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

// Declared apart from its definition to carry the attribute, which lets the compiler check
// arguments against the format.
std::string format_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into a small buffer first and repeats into a string of the exact size when that was too
// short. A formatting error yields an empty string.
std::string format_line(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char small[512];
  va_list copy;
  // The first vsnprintf uses up its argument list, so it gets a copy and args stays fresh for a
  // second pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  std::string text;
  // n leaves out the terminating zero, so 511 characters fit in 512 bytes and 512 do not.
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    text = small;
  } else if (n >= 0) {
    // Room for the terminator, trimmed again below: a text of 600 characters is written into 601
    // and cut to 600.
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  return text;
}

// Largest output, in bytes, that a container with 32-bit sizes takes.
// ZIR_RESAMPLE_TEST_SIZE_LIMIT lowers it so that the tests can reach it with
// small files.
uint64_t container_size_limit() {
  const char* hook = std::getenv("ZIR_RESAMPLE_TEST_SIZE_LIMIT");
  // An empty variable counts as unset.
  if (hook != nullptr && *hook != '\0') return std::strtoull(hook, nullptr, 10);
  return kContainerSizeLimit;
}

// Lets unique_ptr release the handle on every way out of a conversion, early error returns
// included.
struct DestroyConverter {
  void operator()(ResamplerHandle h) const { ZIR_Resampler_Destroy(h); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<ResamplerHandle>, DestroyConverter>;

// One file's conversion, step by step; each step returns kExitOk or the
// exit status of the error it has put into the report.
class FileConversion {
 public:
  // Keeps references to all three arguments, so they must outlive the object; convert_file runs it
  // within a single expression. format_ is a pointer of its own because choose_container may
  // replace it while the task is const.
  FileConversion(const Options& o, const FileTask& task, Report* report)
      : o_(o), task_(task), report_(*report), format_(task.format) {}

  int run() {
    int rc = open_input();
    if (rc == kExitOk) rc = check_input();
    if (rc == kExitOk) rc = make_converter();
    if (rc == kExitOk) rc = choose_block();
    if (rc != kExitOk) return rc;
    if (o_.info) {
      print_info();
      // With --info alone there is no output and format_ may be null, so this return has to come
      // before choose_container, which dereferences it.
      if (task_.output.empty()) return kExitOk;
    }
    rc = choose_container();
    if (rc == kExitOk) rc = write_output();
    if (rc == kExitOk) report();
    return rc;
  }

 private:
  // Returns the code it is given so that a step can report and leave in one statement. Unlike
  // notice(), it ignores --quiet.
  int fail(int code, const std::string& message) {
    report_.err += std::string(kProg) + ": " + message + "\n";
    return code;
  }
  void notice(const std::string& message) {
    if (!o_.quiet) report_.err += std::string(kProg) + ": " + message + "\n";
  }
  // With the audio on standard output the report goes to standard error.
  std::string& report_text() { return task_.output == "-" ? report_.err : report_.out; }
  // The default level goes through ZIR_Resampler_Create and gets the checks in check_input; other
  // levels are left to ZIR_Resampler_CreateEx, whose error code explains a refusal.
  bool by_default_level() const { return o_.quality == ZIR_QUALITY_DEFAULT; }

  int open_input() {
    std::string why;
    // From here on in_ supplies the rate, channel count and length the later steps rely on.
    if (!in_.open(task_.input, &why)) {
      return fail(kExitInput, "cannot read '" + task_.input + "': " + why);
    }
    return kExitOk;
  }

  // What ZIR_Resampler_Create takes is checked here, to name the rate or
  // channel count it refuses.
  int check_input() {
    if (by_default_level() && in_.channels() != 1 && in_.channels() != 2) {
      return fail(kExitUnsupported, "'" + task_.input + "' has " + channels_text(in_.channels()) +
                                        "; only 1 (mono) and 2 (stereo) are supported");
    }
    // The accepted rates are not a fixed table: the test tries to create a converter, so it
    // follows the library.
    if (by_default_level() && !is_accepted_in_rate(in_.rate())) {
      return fail(kExitUnsupported,
                  "input rate " + std::to_string(in_.rate()) +
                      " Hz is not supported; accepted input rates: " + accepted_in_rates() + " Hz");
    }
    if (by_default_level() && !is_accepted_out_rate(o_.out_rate)) {
      return fail(kExitUnsupported, "output rate " + std::to_string(o_.out_rate) +
                                        " Hz is not supported; accepted output rates: " +
                                        accepted_out_rates() + " Hz");
    }
    // Compares file identities, not path strings, and has to happen before write_output creates
    // the output.
    if (!task_.output.empty() && in_.identity().same_as(identity_of_output(task_.output))) {
      return fail(kExitOutput, "'" + task_.output + "' is the input file; it is never overwritten");
    }
    return kExitOk;
  }

  int make_converter() {
    const std::string pair = "the library does not convert " + std::to_string(in_.rate()) +
                             " Hz to " + std::to_string(o_.out_rate) + " Hz with " +
                             channels_text(in_.channels());
    // Filled by ZIR_Resampler_CreateEx alone; the plain create call gives no reason beyond NULL.
    int32_t create_err = 0;
    if (by_default_level()) {
      converter_.reset(ZIR_Resampler_Create(in_.rate(), o_.out_rate, in_.channels()));
      if (!converter_)
        return fail(kExitUnsupported, pair + " (ZIR_Resampler_Create returned NULL)");
    } else {
      converter_.reset(
          ZIR_Resampler_CreateEx(in_.rate(), o_.out_rate, in_.channels(), o_.quality, &create_err));
      if (!converter_) {
        return fail(kExitUnsupported,
                    pair + " at this quality: " + ZIR_Resampler_StrError(create_err));
      }
    }
    // Zero means no adjustment and skips the call, so a converter that refuses adjustment still
    // works without the option.
    if (o_.adjust_ppb != 0) {
      const int32_t rc = ZIR_Resampler_SetRatioAdjust(converter_.get(), o_.adjust_ppb);
      if (rc != 0) {
        return fail(kExitUsage, std::string("--adjust-ppm: ") + ZIR_Resampler_StrError(rc) +
                                    " (use --quality medium or high)");
      }
    }
    std::string why;
    // Fills info_, which gives choose_block its granularity and print_info, convert_stream and
    // report() their facts.
    if (!describe_converter(converter_.get(), in_.rate(), o_.out_rate, in_.channels(), &info_,
                            &why)) {
      return fail(kExitConversion, "unexpected converter: " + why);
    }
    return kExitOk;
  }

  // Settles block_ as a positive multiple of the converter's granularity g. It cannot fail and
  // returns a status just to fit the chain in run().
  int choose_block() {
    default_block_ = o_.block == 0;
    block_ = o_.block;
    const int32_t g = info_.granularity;
    if (default_block_) {
      // A hundredth of the rate is 10 ms of input, capped at the library's largest block.
      block_ = std::min<int32_t>(in_.rate() / 100, RES_MAX_BLOCK_FRAMES);
      // Rounds down to a multiple of g, but not below one g. At 11025 Hz, 110 frames with g = 4
      // become 27 * 4 = 108, if the cap is no lower.
      block_ = std::max(block_ / g, 1) * g;
    } else if (block_ % g != 0) {
      // With g = 6 a requested 100 becomes 96, while a requested 4 is raised to 6, since zero
      // frames would be no block at all.
      const int32_t rounded = std::max(block_ / g, 1) * g;
      notice("block length " + std::to_string(block_) + " rounded to " + std::to_string(rounded) +
             ", a multiple of " + std::to_string(g) + " as this converter needs");
      block_ = rounded;
    }
    return kExitOk;
  }

  // Runs before the container is chosen and any output created, so it describes just the input,
  // the converter and the block.
  void print_info() {
    std::string& to = task_.output == "-" ? report_.err : report_.out;
    to += format_line("input:    %s (%s), %d Hz, %s, %lld frames\n", task_.input.c_str(),
                      in_.format_name().c_str(), in_.rate(), channels_text(in_.channels()).c_str(),
                      static_cast<long long>(in_.frames()));
    to += format_line("pair:     %d -> %d Hz, %s\n", in_.rate(), o_.out_rate,
                      channels_text(in_.channels()).c_str());
    to += "engine:   " + engine_words(info_) + "\n";
    to += "table:    " + table_words(info_, in_.rate(), o_.out_rate) + "\n";
    to += "taps:     " + info_.taps + "\n";
    to += format_line("L/M:      %d/%d\n", info_.up, info_.down);
    to += format_line("delay:    %.4f output frames\n", info_.latency);
    to += format_line("block:    %d frames%s, %s\n", block_,
                      default_block_ ? " (10 ms of input)" : "", block_words(info_).c_str());
  }

  // Containers with 32-bit sizes: WAV turns into RF64 past the limit (or
  // when the length is unknown, RF64 that stays WAV while small); AIFF and
  // AU are refused, before the conversion when the length is known and as
  // soon as the output would pass the limit when it is not.
  int choose_container() {
    // A negative frame count means the input does not tell its length. write_output reads this
    // flag, so this step must come first.
    unknown_length_ = in_.frames() < 0;
    if (!unknown_length_ && format_->limit_4gib) {
      // Adds a margin of two blocks and 64 frames so that the estimate errs on the high side: with
      // blocks of 480 that is 1024 frames, or 4096 bytes in stereo.
      const int64_t frames = expected_output_frames(in_.frames(), in_.rate(), o_.out_rate) +
                             2 * static_cast<int64_t>(block_) + 64;
      // Two bytes per sample, as the output is 16-bit; a stereo frame takes 4 bytes, so 2^30 of
      // them make 4 GiB.
      const uint64_t bytes =
          static_cast<uint64_t>(frames) * static_cast<uint64_t>(in_.channels()) * 2;
      if (bytes > container_size_limit()) {
        if (format_->major != SF_FORMAT_WAV) {
          return fail(kExitOutput, "'" + task_.output + "' would hold about " +
                                       std::to_string(bytes) + " bytes, more than " +
                                       format_->name + " can; use w64, rf64, caf or flac");
        }
        // Changes this conversion's own pointer; the task keeps the container first resolved, and
        // write_output and report() go by the new one.
        format_ = &rf64_format();
        notice("'" + task_.output + "' would pass the 4 GiB limit of WAV: written as RF64");
      }
    }
    return kExitOk;
  }

  // Creates the output, streams the audio through the converter and closes the file. Once the
  // output exists, each failing return calls out_.discard() first.
  int write_output() {
    // A pipe's container streams: its size fields are never rewritten, so
    // no limit holds for it. WAV of unknown length is RF64 and has none.
    const bool stream = output_is_stream(task_.output);
    const bool as_rf64 = unknown_length_ && format_->major == SF_FORMAT_WAV;
    // Zero stands for no limit. A limit remains for a 4 GiB container that is neither streamed nor
    // turned into RF64 for its unknown length.
    const uint64_t limit = format_->limit_4gib && !stream && !as_rf64 ? container_size_limit() : 0;
    std::string why;
    if (!out_.create(task_.output, *format_, o_.out_rate, in_.channels(), unknown_length_, limit,
                     &why)) {
      return fail(kExitOutput, "cannot write '" + task_.output + "': " + why);
    }
    StreamSettings settings;
    settings.in_rate = in_.rate();
    settings.out_rate = o_.out_rate;
    settings.channels = in_.channels();
    settings.block = block_;
    settings.raw = o_.raw;
    settings.adjust_ppb = o_.adjust_ppb;
    // Wraps the input so that frames are counted as they are read, without convert_stream knowing
    // about the progress display.
    CountingSource source(in_, task_.frames_read);
    result_ = convert_stream(converter_.get(), info_, settings, source, out_);
    switch (result_.status) {
      case StreamResult::Status::kOk:
        break;
      case StreamResult::Status::kReadError:
        out_.discard();
        return fail(kExitInput, "cannot read '" + task_.input + "': " + result_.message);
      case StreamResult::Status::kWriteError:
        out_.discard();
        // Passing the limit arrives as an ordinary write error, so the output is asked which it
        // was. The question follows discard(), which therefore has to leave the answer intact.
        if (out_.limit_passed()) {
          return fail(kExitOutput, "'" + task_.output + "' would pass the 4 GiB limit of " +
                                       format_->name + "; use w64, rf64, caf or flac");
        }
        return fail(kExitOutput, "cannot write '" + task_.output + "': " + result_.message);
      case StreamResult::Status::kLibraryError:
        out_.discard();
        return fail(kExitConversion, "conversion failed: " + result_.message);
    }
    // Damaged FLAC frames the decoder skipped leave fewer frames than the
    // header announces: that is a read error, not a short file.
    if (in_.frames() >= 0 && result_.in_frames < in_.frames() && in_.has_undecodable_frames()) {
      out_.discard();
      return fail(kExitInput, "cannot read '" + task_.input + "': damaged FLAC frames; " +
                                  frames_text(result_.in_frames) + " of the " +
                                  std::to_string(in_.frames()) +
                                  " its header announces could be decoded");
    }
    // A failure on closing counts as a write failure, so success is not reported until the file is
    // finished.
    if (!out_.close(&why)) {
      out_.discard();
      return fail(kExitOutput, "cannot write '" + task_.output + "': " + why);
    }
    return kExitOk;
  }

  // Runs after a successful write_output, because it reads the totals in result_ and the counts
  // gathered by in_ and out_.
  void report() {
    if (!o_.quiet) {
      std::string& to = report_text();
      // Compares addresses, so pipe_format() must return the same object on each call;
      // resolve_output_format stored that pointer.
      const bool piped = task_.format_by_default && format_ == &pipe_format();
      to +=
          format_line("%s: %d Hz, %s, %lld frames -> %s: %d Hz, %s (%s%s), quality %s\n",
                      task_.input.c_str(), in_.rate(), channels_text(in_.channels()).c_str(),
                      static_cast<long long>(result_.in_frames), task_.output.c_str(), o_.out_rate,
                      frames_text(result_.out_frames).c_str(), out_.format_name().c_str(),
                      piped ? ", as a pipe takes no WAV" : "", quality_name(o_.quality));
      // --info has described the converter already.
      if (!o_.info) {
        to += format_line("%s, L/M %d/%d, filter: %s; blocks of %d frames\n",
                          engine_words(info_).c_str(), info_.up, info_.down, info_.taps.c_str(),
                          block_);
      }
      if (o_.raw) {
        to += format_line(
            "raw stream: delay of %.2f output frames kept, no silence fed after the input\n",
            info_.latency);
      } else {
        to += format_line(
            "delay %.2f output frames: dropped the first %s, fed %s of silence after the input\n",
            info_.latency, frames_text(result_.dropped).c_str(),
            frames_text(result_.flush_frames).c_str());
      }
    }
    // This and the checks below stand outside the quiet test above because notice() makes that
    // test itself.
    if (!in_.wider_samples().empty()) {
      notice("'" + task_.input + "' has " + in_.wider_samples() + "; they were rounded to 16 bits");
    }
    if (in_.clipped_samples() > 0) {
      notice("warning: " + std::to_string(in_.clipped_samples()) +
             " input samples beyond full scale were clipped");
    }
    if (out_.full_scale_samples() > 0) {
      notice("warning: " + std::to_string(out_.full_scale_samples()) +
             " output samples reached full scale, where the converter clips; a lower input level "
             "avoids it");
    }
    // Covers a header that promises more than the file holds and a read that ended early. Damaged
    // FLAC has already failed in write_output and does not get this far.
    if (in_.header_announces_more() || (in_.frames() >= 0 && result_.in_frames < in_.frames())) {
      notice("warning: '" + task_.input +
             "' is cut short: its header announces more audio than it holds; converted the " +
             frames_text(result_.in_frames) + " that are there");
    }
    const int64_t hidden = in_.bytes_after_empty_data_chunk();
    if (hidden > 0) {
      notice("warning: '" + task_.input + "' has a data chunk of 0 bytes followed by " +
             std::to_string(hidden) +
             " more bytes; they were not read as audio (a header its writer never finished?)");
    }
  }

  // Counts the frames read, for the progress of a batch.
  class CountingSource : public FrameSource {
   public:
    // Holds a reference to the source, so it must not outlive it; a null counter turns counting
    // off.
    CountingSource(FrameSource& source, std::atomic<int64_t>* counter)
        : source_(source), counter_(counter) {}
    int64_t read(int16_t* buf, int64_t frames) override {
      const int64_t n = source_.read(buf, frames);
      // Zero and negative results are passed on uncounted. Relaxed order is enough, since workers
      // just add to a shared total that is displayed and guards no other data.
      if (n > 0 && counter_ != nullptr) counter_->fetch_add(n, std::memory_order_relaxed);
      return n;
    }

   private:
    FrameSource& source_;
    std::atomic<int64_t>* counter_;
  };

  const Options& o_;
  const FileTask& task_;
  Report& report_;
  // Starts as the task's container and may become RF64 in choose_container; null when only --info
  // was asked.
  const OutputFormat* format_;
  InputFile in_;
  OutputFile out_;
  Converter converter_;
  EngineInfo info_;
  int32_t block_ = 0;
  bool default_block_ = true;
  bool unknown_length_ = false;
  // Set by write_output and read by report() for the frames read, written, dropped and flushed.
  StreamResult result_;
};

}  // namespace

int resolve_output_format(const Options& o, FileTask* task, Report* report) {
  const std::string& output = task->output;
  // A --format name wins over the extension of the path.
  const OutputFormat* format =
      o.format.empty() ? output_format_for_path(output) : output_format_named(o.format);
  if (format == nullptr) {
    report->err +=
        std::string(kProg) + ": '" + output +
        "': no output format for this extension; accepted: " + accepted_output_formats() +
        " (or choose one with --format)\n";
    return kExitUsage;
  }
  const std::size_t slash = output.find_last_of('/');
  // Looks at the last path component alone, so a dot in a directory name is no extension:
  // "takes.d/one" gives "one", which counts as having none.
  const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
  task->format_by_default =
      o.format.empty() && (output == "-" || base.find('.') == std::string::npos);
  task->format = format;
  // For an output that is no stream the container found above stands, even when it was chosen by
  // default.
  if (!output_is_stream(output)) return kExitOk;
  if (task->format_by_default) {
    // Nobody asked for a container, so it can be swapped for one that streams; one that was asked
    // for is refused below instead of being replaced.
    task->format = &pipe_format();
  } else if (!format->streams) {
    report->err += std::string(kProg) + ": '" + output + "' is a pipe, where " + format->name +
                   " cannot be written (its header is finished at the end); use --format au "
                   "or flac\n";
    return kExitOutput;
  }
  return kExitOk;
}

// When task.output is set, resolve_output_format must have succeeded on the task first, since the
// steps use its format without a null check.
int convert_file(const Options& o, const FileTask& task, Report* report) {
  return FileConversion(o, task, report).run();
}

}  // namespace zir_cli
