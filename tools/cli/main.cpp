// SPDX-License-Identifier: MIT
// zir-resample: converts the sample rate of an audio file through the public
// interface of libmulo_RES.
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio_file.h"
#include "engine_info.h"
#include "mulo_res.h"
#include "stream_convert.h"

namespace {

using zir_cli::EngineInfo;

constexpr const char* kProg = "zir-resample";

// Exit statuses of the tool. A file that cannot be read gives kExitInput, also when reading fails
// midway; one that reads well but has a rate or channel count that cannot be converted gives
// kExitUnsupported.
enum Exit {
  kExitOk = 0,
  kExitConversion = 1,
  kExitUsage = 2,
  kExitInput = 3,
  kExitUnsupported = 4,
  kExitOutput = 5,
};

// The help text, also installed as the manual page zir-resample.1.
const char kHelp[] =
#include "help_text.inc"
    ;

// Hands the code back so that a caller can report and leave in one statement.
int error(int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProg, message.c_str());
  return code;
}

void notice(bool quiet, const std::string& message) {
  // Goes to standard error, so that it cannot mix with audio written to standard output.
  if (!quiet) std::fprintf(stderr, "%s: %s\n", kProg, message.c_str());
}

// Largest output, in bytes, that a container with 32-bit sizes takes (4 GiB
// less room for its header chunks). ZIR_RESAMPLE_TEST_SIZE_LIMIT lowers it so
// that the tests can reach it with small files.
uint64_t container_size_limit() {
  const char* hook = std::getenv("ZIR_RESAMPLE_TEST_SIZE_LIMIT");
  if (hook != nullptr && *hook != '\0') return std::strtoull(hook, nullptr, 10);
  // That is 4294963199 bytes, with 4096 kept back for the headers.
  return 0xFFFFFFFFull - 4096;
}

bool parse_int(const char* text, long lo, long hi, int32_t* value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // The whole text must be one decimal number: "48k" stops at the k, an empty text leaves end at
  // its start, and a value beyond long sets errno. `lo` and `hi` must fit 32 bits for the cast
  // below; on failure *value is unchanged.
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

std::string channels_text(int32_t channels) {
  return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

std::string frames_text(int64_t frames) {
  return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

// Zero stands for "not given" in out_rate and block. parse_int() is called with a lower bound of 1
// for both, so a user cannot enter it.
struct Options {
  int32_t out_rate = 0;
  int32_t block = 0;  // 0: default
  bool info = false;
  bool quiet = false;
  bool raw = false;
  std::string format;  // --format; empty: from the output name
  int32_t quality = ZIR_QUALITY_DEFAULT;
  int32_t adjust_ppb = 0;
  std::string input;
  std::string output;
};

// `block` is the length after rounding, the one the conversion will use, not what the user typed.
void print_info(FILE* to, const zir_cli::InputFile& in, const Options& o, const EngineInfo& info,
                int32_t block, bool default_block) {
  std::fprintf(to, "input:    %s (%s), %d Hz, %s, %lld frames\n", o.input.c_str(),
               in.format_name().c_str(), in.rate(), channels_text(in.channels()).c_str(),
               static_cast<long long>(in.frames()));
  std::fprintf(to, "pair:     %d -> %d Hz, %s\n", in.rate(), o.out_rate,
               channels_text(in.channels()).c_str());
  std::fprintf(to, "engine:   %s\n", zir_cli::engine_words(info).c_str());
  std::fprintf(to, "table:    %s\n", zir_cli::table_words(info, in.rate(), o.out_rate).c_str());
  std::fprintf(to, "taps:     %s\n", info.taps.c_str());
  std::fprintf(to, "L/M:      %d/%d\n", info.up, info.down);
  std::fprintf(to, "delay:    %.4f output frames\n", info.latency);
  std::fprintf(to, "block:    %d frames%s, %s\n", block, default_block ? " (10 ms of input)" : "",
               zir_cli::block_words(info).c_str());
}

// Parses the options, opens the input, makes the converter, settles block length and container,
// then converts and reports. Usage, rate and size problems are refused before out.create(), so
// those errors leave an earlier output alone. The input, the converter and the output belong to
// local objects, so each early return releases what exists by then.
int run(int argc, char** argv) {
  Options o;
  // Starts at 256, above the character codes, so that these long-only options cannot collide with
  // a letter.
  enum { kOptRaw = 256, kOptVersion, kOptAdjust };
  static const option kLong[] = {
      {"rate", required_argument, nullptr, 'r'},
      {"block", required_argument, nullptr, 'b'},
      {"info", no_argument, nullptr, 'i'},
      {"quiet", no_argument, nullptr, 'q'},
      {"raw", no_argument, nullptr, kOptRaw},
      {"help", no_argument, nullptr, 'h'},
      {"format", required_argument, nullptr, 'f'},
      {"quality", required_argument, nullptr, 'Q'},
      {"adjust-ppm", required_argument, nullptr, kOptAdjust},
      {"version", no_argument, nullptr, kOptVersion},
      {nullptr, 0, nullptr, 0},
  };
  // Together with the leading colon in the option string this silences getopt_long and makes it
  // return ':' for a missing value, so the messages below are the tool's own.
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":r:b:f:iqh", kLong, nullptr)) != -1) {
    switch (c) {
      case 'r':
        // Just a range that fits 32 bits; whether the library takes the rate is settled once the
        // quality is known.
        if (!parse_int(optarg, 1, 1000000000, &o.out_rate)) {
          return error(kExitUsage, std::string("invalid output rate '") + optarg + "'");
        }
        break;
      case 'b':
        if (!parse_int(optarg, 1, RES_MAX_BLOCK_FRAMES, &o.block)) {
          return error(kExitUsage,
                       std::string("invalid block length '") + optarg + "' (1 to 2048 frames)");
        }
        break;
      case 'f':
        // A wrong name is refused here even if no output is written. The text is kept and looked
        // up again below.
        if (zir_cli::output_format_named(optarg) == nullptr) {
          return error(kExitUsage, std::string("unknown output format '") + optarg +
                                       "'; accepted: " + zir_cli::accepted_output_formats());
        }
        o.format = optarg;
        break;
      case 'i':
        o.info = true;
        break;
      case 'Q': {
        const std::string q = optarg;
        if (q == "default") {
          o.quality = ZIR_QUALITY_DEFAULT;
        } else if (q == "medium") {
          o.quality = ZIR_QUALITY_MEDIUM;
        } else if (q == "high") {
          o.quality = ZIR_QUALITY_HIGH;
        } else {
          return error(kExitUsage, "unknown quality '" + q + "' (default, medium or high)");
        }
        break;
      }
      case 'q':
        o.quiet = true;
        break;
      case kOptRaw:
        o.raw = true;
        break;
      case 'h':
        std::fputs(kHelp, stdout);
        return kExitOk;
      case kOptVersion:
        std::printf("%s (libmulo_RES) 1.0.0\n", kProg);
        return kExitOk;
      case kOptAdjust: {
        char* end = nullptr;
        const double ppm = std::strtod(optarg, &end);
        // The range test is negated so that "nan", for which both comparisons are false, is
        // refused as well.
        if (end == optarg || *end != '\0' || !(ppm >= -10000.0 && ppm <= 10000.0)) {
          return error(kExitUsage,
                       std::string("invalid adjustment '") + optarg + "' (-10000 to 10000 ppm)");
        }
        // From parts per million to whole parts per billion: 12.5 becomes 12500. The largest
        // value, 10000 ppm, is 10000000 and fits 32 bits.
        o.adjust_ppb = static_cast<int32_t>(std::llround(ppm * 1000.0));
        break;
      }
      case ':':
        return error(kExitUsage,
                     std::string("option ") + argv[optind - 1] + " needs a value; see --help");
      default:
        return error(kExitUsage,
                     std::string("unknown option ") + argv[optind - 1] + "; see --help");
    }
  }
  const int positional = argc - optind;
  // OUTPUT may be left out only with --info.
  if (positional < 1 || positional > 2 || (positional == 1 && !o.info)) {
    return error(kExitUsage, o.info ? "expected INPUT [OUTPUT]; see --help"
                                    : "expected INPUT and OUTPUT; see --help");
  }
  o.input = argv[optind];
  if (positional == 2) o.output = argv[optind + 1];
  if (o.out_rate == 0) {
    return error(kExitUsage, "missing output rate (-r RATE); see --help");
  }

  const zir_cli::OutputFormat* format = nullptr;
  if (!o.output.empty()) {
    // --format wins over the extension, so "-f flac" with an output called out.wav writes FLAC
    // under that name.
    format = o.format.empty() ? zir_cli::output_format_for_path(o.output)
                              : zir_cli::output_format_named(o.format);
    if (format == nullptr) {
      return error(kExitUsage,
                   "'" + o.output + "': no output format for this extension; accepted: " +
                       zir_cli::accepted_output_formats() + " (or choose one with --format)");
    }
  }

  zir_cli::InputFile in;
  std::string why;
  if (!in.open(o.input, &why)) {
    return error(kExitInput, "cannot read '" + o.input + "': " + why);
  }
  // The default quality goes through ZIR_Resampler_Create, which gives no reason when it refuses,
  // so channels and rates are checked first for a precise message. The other qualities use
  // ZIR_Resampler_CreateEx, which reports an error code, and skip these checks.
  const bool checked_by_default = o.quality == ZIR_QUALITY_DEFAULT;
  if (checked_by_default && in.channels() != 1 && in.channels() != 2) {
    return error(kExitUnsupported, "'" + o.input + "' has " + channels_text(in.channels()) +
                                       "; only 1 (mono) and 2 (stereo) are supported");
  }
  if (checked_by_default && !zir_cli::is_accepted_in_rate(in.rate())) {
    return error(kExitUnsupported, "input rate " + std::to_string(in.rate()) +
                                       " Hz is not supported; accepted input rates: " +
                                       zir_cli::accepted_in_rates() + " Hz");
  }
  if (checked_by_default && !zir_cli::is_accepted_out_rate(o.out_rate)) {
    return error(kExitUnsupported, "output rate " + std::to_string(o.out_rate) +
                                       " Hz is not supported; accepted output rates: " +
                                       zir_cli::accepted_out_rates() + " Hz");
  }
  // Compares device and inode rather than names, so a link or another spelling of the input's path
  // is caught too. This has to come before out.create(), which opens the output.
  if (!o.output.empty() && in.identity().same_as(zir_cli::identity_of_output(o.output))) {
    return error(kExitOutput, "'" + o.output + "' is the input file; it is never overwritten");
  }

  int32_t create_err = 0;
  ResamplerHandle h =
      checked_by_default
          ? ZIR_Resampler_Create(in.rate(), o.out_rate, in.channels())
          : ZIR_Resampler_CreateEx(in.rate(), o.out_rate, in.channels(), o.quality, &create_err);
  if (h == nullptr && !checked_by_default) {
    return error(kExitUnsupported, "the library does not convert " + std::to_string(in.rate()) +
                                       " Hz to " + std::to_string(o.out_rate) + " Hz with " +
                                       channels_text(in.channels()) +
                                       " at this quality: " + ZIR_Resampler_StrError(create_err));
  }
  if (h == nullptr) {
    return error(kExitUnsupported, "the library does not convert " + std::to_string(in.rate()) +
                                       " Hz to " + std::to_string(o.out_rate) + " Hz with " +
                                       channels_text(in.channels()) +
                                       " (ZIR_Resampler_Create returned NULL)");
  }
  // Releases the converter on every return from here on.
  struct Destroy {
    ResamplerHandle h;
    ~Destroy() { ZIR_Resampler_Destroy(h); }
  } destroy{h};

  // Without an adjustment the call is skipped, so a converter that does not support one still
  // works as long as none is asked for.
  if (o.adjust_ppb != 0) {
    const int32_t rc = ZIR_Resampler_SetRatioAdjust(h, o.adjust_ppb);
    if (rc != 0) {
      return error(kExitUsage, std::string("--adjust-ppm: ") + ZIR_Resampler_StrError(rc) +
                                   " (use --quality medium or high)");
    }
  }
  EngineInfo info;
  if (!zir_cli::describe_converter(h, in.rate(), o.out_rate, in.channels(), &info, &why)) {
    return error(kExitConversion, "unexpected converter: " + why);
  }
  const bool default_block = o.block == 0;
  int32_t block = o.block;
  if (default_block) {
    // 10 ms of input, capped at the library's block limit and cut down to a whole multiple of the
    // granularity. At 44100 Hz that is 441 frames, or 440 when the granularity is 2. The max keeps
    // at least one unit when the division gives 0.
    block = std::min<int32_t>(in.rate() / 100, RES_MAX_BLOCK_FRAMES);
    block = std::max(block / info.granularity, 1) * info.granularity;
  } else if (block % info.granularity != 0) {
    // Rounds down, except that a length below one unit goes up to it: with a granularity of 6, 100
    // becomes 96 and 4 becomes 6.
    const int32_t rounded = std::max(block / info.granularity, 1) * info.granularity;
    notice(o.quiet, "block length " + std::to_string(block) + " rounded to " +
                        std::to_string(rounded) + ", a multiple of " +
                        std::to_string(info.granularity) + " as this converter needs");
    block = rounded;
  }
  if (o.info) {
    print_info(o.output == "-" ? stderr : stdout, in, o, info, block, default_block);
    // Without an output name the description was all that was asked for.
    if (o.output.empty()) return kExitOk;
  }

  // Containers with 32-bit sizes: WAV turns into RF64 past the limit (or
  // when the length is unknown, RF64 that stays WAV while small); AIFF and
  // AU are refused.
  const bool unknown_length = in.frames() < 0;
  if (!unknown_length && format->limit_4gib) {
    // Two blocks and 64 frames are added as room above the expected count. If 2880000 stereo
    // frames are expected with blocks of 480, this makes 2881024 frames, or 11524096 bytes at 2
    // bytes per sample.
    const int64_t frames = zir_cli::expected_output_frames(in.frames(), in.rate(), o.out_rate) +
                           2 * static_cast<int64_t>(block) + 64;
    const uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(in.channels()) * 2;
    if (bytes > container_size_limit()) {
      if (format->major != SF_FORMAT_WAV) {
        return error(kExitOutput, "'" + o.output + "' would hold about " + std::to_string(bytes) +
                                      " bytes, more than " + format->name +
                                      " can; use w64, rf64, caf or flac");
      }
      // The replacement comes from the same static table, so the pointer stays valid. An input of
      // unknown length does not get here; create() handles that case through unknown_length.
      format = &zir_cli::rf64_format();
      notice(o.quiet, "'" + o.output + "' would pass the 4 GiB limit of WAV: written as RF64");
    }
  }

  // Installed before create() makes the temporary file, so that the file never exists without a
  // handler to remove it.
  zir_cli::remove_temporary_output_on_signals();
  // Its destructor discards whatever close() has not finished, so leaving early removes the
  // temporary file.
  zir_cli::OutputFile out;
  if (!out.create(o.output, *format, o.out_rate, in.channels(), unknown_length, &why)) {
    return error(kExitOutput, "cannot write '" + o.output + "': " + why);
  }
  zir_cli::StreamSettings settings;
  settings.in_rate = in.rate();
  settings.out_rate = o.out_rate;
  settings.channels = in.channels();
  // The rounded length, since blocks must be multiples of the converter's granularity.
  settings.block = block;
  settings.raw = o.raw;
  settings.adjust_ppb = o.adjust_ppb;
  const zir_cli::StreamResult r = zir_cli::convert_stream(h, info, settings, in, out);
  // Each failure drops the unfinished output before reporting, and the status decides whether the
  // input, the output or the library is blamed in the exit code.
  switch (r.status) {
    case zir_cli::StreamResult::Status::kOk:
      break;
    case zir_cli::StreamResult::Status::kReadError:
      out.discard();
      return error(kExitInput, "cannot read '" + o.input + "': " + r.message);
    case zir_cli::StreamResult::Status::kWriteError:
      out.discard();
      return error(kExitOutput, "cannot write '" + o.output + "': " + r.message);
    case zir_cli::StreamResult::Status::kLibraryError:
      out.discard();
      return error(kExitConversion, "conversion failed: " + r.message);
  }
  // Late write errors show up here, and a regular output file takes its final name only in this
  // call, so success must not be reported before it.
  if (!out.close(&why)) {
    out.discard();
    return error(kExitOutput, "cannot write '" + o.output + "': " + why);
  }
  if (!o.quiet) {
    // With the audio on standard output the report goes to standard error.
    FILE* report = o.output == "-" ? stderr : stdout;
    std::fprintf(report, "%s: %d Hz, %s, %lld frames -> %s: %d Hz, %s (%s)\n", o.input.c_str(),
                 in.rate(), channels_text(in.channels()).c_str(),
                 static_cast<long long>(r.in_frames), o.output.c_str(), o.out_rate,
                 frames_text(r.out_frames).c_str(), out.format_name().c_str());
    // --info has described the converter already.
    if (!o.info) {
      std::fprintf(report, "%s, L/M %d/%d, filter: %s; blocks of %d frames\n",
                   zir_cli::engine_words(info).c_str(), info.up, info.down, info.taps.c_str(),
                   block);
    }
    if (o.raw) {
      std::fprintf(report,
                   "raw stream: delay of %.2f output frames kept, no silence fed after the input\n",
                   info.latency);
    } else {
      std::fprintf(report,
                   "delay %.2f output frames: dropped the first %s, fed %s of silence after the "
                   "input\n",
                   info.latency, frames_text(r.dropped).c_str(),
                   frames_text(r.flush_frames).c_str());
    }
  }
  // The notices from here on do not change the exit status: the output is complete and in place.
  if (!in.wider_samples().empty()) {
    notice(o.quiet,
           "'" + o.input + "' has " + in.wider_samples() + "; they were rounded to 16 bits");
  }
  // Counted on the floating-point path alone, NaN samples included.
  if (in.clipped_samples() > 0) {
    notice(o.quiet, "warning: " + std::to_string(in.clipped_samples()) +
                        " input samples beyond full scale were clipped");
  }
  // A sample that lands exactly on 32767 or -32768 counts as well, so the warning speaks of
  // reaching full scale, not of certain clipping.
  if (out.full_scale_samples() > 0) {
    notice(o.quiet, "warning: " + std::to_string(out.full_scale_samples()) +
                        " output samples reached full scale, where the converter clips; a lower "
                        "input level avoids it");
  }
  // Either sign is enough. The frame count may already be reduced to what the file holds, and then
  // only the header log tells; otherwise fewer frames read than announced does. A stream's count
  // of -1 is left out of the comparison.
  if (in.header_announces_more() || (in.frames() >= 0 && r.in_frames < in.frames())) {
    notice(o.quiet, "warning: '" + o.input +
                        "' is cut short: its header announces more audio "
                        "than it holds; converted the " +
                        frames_text(r.in_frames) + " that are there");
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
