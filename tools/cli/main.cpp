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

enum Exit {
  kExitOk = 0,
  kExitConversion = 1,
  kExitUsage = 2,
  kExitInput = 3,
  kExitUnsupported = 4,
  kExitOutput = 5,
};

const char kHelp[] =
    "NAME\n"
    "    zir-resample - convert the sample rate of an audio file with libmulo_RES\n"
    "\n"
    "SYNOPSIS\n"
    "    zir-resample [-q] [--raw] [-b FRAMES] -r RATE INPUT OUTPUT\n"
    "    zir-resample --info [-b FRAMES] -r RATE INPUT [OUTPUT]\n"
    "\n"
    "DESCRIPTION\n"
    "    Reads INPUT (any file libsndfile reads: WAV, FLAC, AIFF, ...), converts it\n"
    "    to RATE Hz through the library's public interface (ZIR_Resampler_Create,\n"
    "    ZIR_Resampler_Process) and writes OUTPUT as 16-bit PCM in the format its\n"
    "    name asks for (out.flac: FLAC, out.aiff: AIFF, ...; WAV when the name\n"
    "    does not say). Input samples are read as 16-bit values.\n"
    "\n"
    "    The converter delays its output by its filter's delay. At the end of the\n"
    "    input the tool feeds silence until the delayed end has come out, and it\n"
    "    removes the leading delay (rounded to whole output frames), so that the\n"
    "    output is aligned with the input and holds round(frames * RATE /\n"
    "    input rate) frames. --raw keeps the converter's stream as it comes.\n"
    "\n"
    "    Accepted input rates: 8000, 11025, 12000, 16000, 22050, 24000, 32000,\n"
    "    44100, 48000, 64000 Hz; output rates the same without 64000. Mono and\n"
    "    stereo only. The output never replaces the input file.\n"
    "\n"
    "OPTIONS\n"
    "    -r, --rate RATE\n"
    "        Output rate in Hz. Required.\n"
    "    -b, --block FRAMES\n"
    "        Input frames per ZIR_Resampler_Process call, 1 to 2048. Default:\n"
    "        10 ms of input, rounded down to a length the converter accepts.\n"
    "        Decimators by D (48000 to 8000: D = 6) take multiples of D, other\n"
    "        stereo converters even lengths.\n"
    "    -i, --info\n"
    "        Print, for the input's rate pair and channel count, the engine that\n"
    "        serves it, the rule or table row, the taps, L/M (output frames per\n"
    "        input frames, reduced), the delay in output frames and the block\n"
    "        length. Converts as well when OUTPUT is given.\n"
    "    --quality default|medium|high\n"
    "        Converter level (ZIR_Resampler_CreateEx). default: what\n"
    "        ZIR_Resampler_Create makes, as a device does. medium, high: the\n"
    "        anti-aliasing engine, any rates of 8000..192000 Hz, 1 to 8 channels.\n"
    "    --adjust-ppm X\n"
    "        Move the ratio by X parts per million (-10000..10000, medium and\n"
    "        high only), as a clock-drift compensator does: the output has\n"
    "        (out / in) (1 + X 10^-6) frames per input frame.\n"
    "    -q, --quiet\n"
    "        Print nothing but errors.\n"
    "    --raw\n"
    "        Write the converter's output for the input unchanged: the leading\n"
    "        delay stays and no silence is fed after the input, so the last\n"
    "        delay's worth of output is not produced. A short last block is\n"
    "        still padded with silence to a length the converter accepts.\n"
    "    -h, --help\n"
    "        Print this help.\n"
    "    --version\n"
    "        Print the version.\n"
    "\n"
    "EXIT STATUS\n"
    "    0  success\n"
    "    1  the library failed during the conversion\n"
    "    2  wrong usage (options, block length)\n"
    "    3  the input cannot be read\n"
    "    4  unsupported input: channel count, input or output rate, or a pair\n"
    "       the library does not convert\n"
    "    5  the output cannot be written, or it would replace the input\n"
    "    Every error is one line on standard error.\n"
    "\n"
    "EXAMPLES\n"
    "    zir-resample -r 48000 speech16k.wav speech48k.wav\n"
    "    zir-resample --info -r 8000 music.flac\n";

int error(int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProg, message.c_str());
  return code;
}

bool parse_int(const char* text, long lo, long hi, int32_t* value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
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

struct Options {
  int32_t out_rate = 0;
  int32_t block = 0;  // 0: default
  bool info = false;
  bool quiet = false;
  bool raw = false;
  int32_t quality = ZIR_QUALITY_DEFAULT;
  int32_t adjust_ppb = 0;
  std::string input;
  std::string output;
};

void print_info(const zir_cli::InputFile& in, const Options& o, const EngineInfo& info,
                int32_t block, bool default_block) {
  std::printf("input:    %s (%s), %d Hz, %s, %lld frames\n", o.input.c_str(),
              in.format_name().c_str(), in.rate(), channels_text(in.channels()).c_str(),
              static_cast<long long>(in.frames()));
  std::printf("pair:     %d -> %d Hz, %s\n", in.rate(), o.out_rate,
              channels_text(in.channels()).c_str());
  std::printf("engine:   %s\n", info.engine.c_str());
  std::printf("row:      %s\n", info.row.c_str());
  std::printf("taps:     %s\n", info.taps.c_str());
  std::printf("L/M:      %d/%d\n", info.up, info.down);
  std::printf("latency:  %.4f output frames\n", info.latency);
  std::printf("block:    %d frames%s, multiple of %d\n", block,
              default_block ? " (10 ms of input)" : "", info.granularity);
}

int run(int argc, char** argv) {
  Options o;
  enum { kOptRaw = 256, kOptVersion, kOptAdjust };
  static const option kLong[] = {
      {"rate", required_argument, nullptr, 'r'}, {"block", required_argument, nullptr, 'b'},
      {"info", no_argument, nullptr, 'i'},       {"quiet", no_argument, nullptr, 'q'},
      {"quality", required_argument, nullptr, 'Q'},
      {"adjust-ppm", required_argument, nullptr, kOptAdjust},
      {"raw", no_argument, nullptr, kOptRaw},    {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kOptVersion}, {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":r:b:iqh", kLong, nullptr)) != -1) {
    switch (c) {
      case 'r':
        if (!parse_int(optarg, 1, 1000000000, &o.out_rate)) {
          return error(kExitUsage, std::string("invalid output rate '") + optarg + "'");
        }
        break;
      case 'b':
        if (!parse_int(optarg, 1, RES_MAX_BLOCK_FRAMES, &o.block)) {
          return error(kExitUsage, std::string("invalid block length '") + optarg +
                                       "' (1 to 2048 frames)");
        }
        break;
      case 'i': o.info = true; break;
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
      case 'q': o.quiet = true; break;
      case kOptRaw: o.raw = true; break;
      case kOptAdjust: {
        char* end = nullptr;
        const double ppm = std::strtod(optarg, &end);
        if (end == optarg || *end != '\0' || !(ppm >= -10000.0 && ppm <= 10000.0)) {
          return error(kExitUsage, std::string("invalid adjustment '") + optarg +
                                       "' (-10000 to 10000 ppm)");
        }
        o.adjust_ppb = static_cast<int32_t>(std::llround(ppm * 1000.0));
        break;
      }
      case 'h': std::fputs(kHelp, stdout); return kExitOk;
      case kOptVersion: std::printf("%s (libmulo_RES) 1.0.0\n", kProg); return kExitOk;
      case ':':
        return error(kExitUsage, std::string("option ") + argv[optind - 1] +
                                     " needs a value; see --help");
      default:
        return error(kExitUsage, std::string("unknown option ") + argv[optind - 1] +
                                     "; see --help");
    }
  }
  const int positional = argc - optind;
  if (positional < 1 || positional > 2 || (positional == 1 && !o.info)) {
    return error(kExitUsage, o.info ? "expected INPUT [OUTPUT]; see --help"
                                    : "expected INPUT and OUTPUT; see --help");
  }
  o.input = argv[optind];
  if (positional == 2) o.output = argv[optind + 1];
  if (o.out_rate == 0) {
    return error(kExitUsage, "missing output rate (-r RATE); see --help");
  }

  zir_cli::InputFile in;
  std::string why;
  if (!in.open(o.input, &why)) {
    return error(kExitInput, "cannot read '" + o.input + "': " + why);
  }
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
  if (!o.output.empty() && zir_cli::same_file(o.input, o.output)) {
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
                                       channels_text(in.channels()) + " at this quality: " +
                                       ZIR_Resampler_StrError(create_err));
  }
  if (h == nullptr) {
    return error(kExitUnsupported, "the library does not convert " + std::to_string(in.rate()) +
                                       " Hz to " + std::to_string(o.out_rate) + " Hz with " +
                                       channels_text(in.channels()) +
                                       " (ZIR_Resampler_Create returned NULL)");
  }
  struct Destroy {
    ResamplerHandle h;
    ~Destroy() { ZIR_Resampler_Destroy(h); }
  } destroy{h};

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
    block = std::min<int32_t>(in.rate() / 100, RES_MAX_BLOCK_FRAMES);
    block = std::max(block / info.granularity, 1) * info.granularity;
  } else if (block % info.granularity != 0) {
    return error(kExitUsage, "block length " + std::to_string(block) +
                                 " is not a multiple of " + std::to_string(info.granularity) +
                                 ", which this converter needs");
  }
  if (o.info) {
    print_info(in, o, info, block, default_block);
    if (o.output.empty()) return kExitOk;
  }

  zir_cli::OutputFile out;
  if (!out.create(o.output, o.out_rate, in.channels(), &why)) {
    return error(kExitOutput, "cannot write '" + o.output + "': " + why);
  }
  zir_cli::StreamSettings settings;
  settings.in_rate = in.rate();
  settings.out_rate = o.out_rate;
  settings.channels = in.channels();
  settings.block = block;
  settings.raw = o.raw;
  settings.adjust_ppb = o.adjust_ppb;
  const zir_cli::StreamResult r = zir_cli::convert_stream(h, info, settings, in, out);
  switch (r.status) {
    case zir_cli::StreamResult::Status::kOk: break;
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
  if (!out.close(&why)) {
    out.discard();
    return error(kExitOutput, "cannot write '" + o.output + "': " + why);
  }
  if (!o.quiet) {
    std::printf("%s: %d Hz, %s, %lld frames -> %s: %d Hz, %s (%s)\n", o.input.c_str(), in.rate(),
                channels_text(in.channels()).c_str(), static_cast<long long>(r.in_frames),
                o.output.c_str(), o.out_rate, frames_text(r.out_frames).c_str(),
                out.format_name().c_str());
    std::printf("%s, L/M %d/%d, filter: %s; blocks of %d frames\n", info.engine.c_str(), info.up,
                info.down, info.taps.c_str(), block);
    if (o.raw) {
      std::printf("raw stream: delay of %.2f output frames kept, no silence fed after the input\n",
                  info.latency);
    } else {
      std::printf("delay %.2f output frames: dropped the first %s, fed %s of silence after the "
                  "input\n",
                  info.latency, frames_text(r.dropped).c_str(),
                  frames_text(r.flush_frames).c_str());
    }
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
