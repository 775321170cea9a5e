// SPDX-License-Identifier: MIT
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio_file.h"

namespace zir_cli {
namespace {

// The help text, also installed as the manual page zir-resample.1.
const char kHelp[] =
#include "help_text.inc"
    ;

// Accepts text only if all of it is one decimal number within lo..hi, and leaves *value untouched
// on failure. Callers must keep lo and hi within int32_t, because the final cast is unchecked.
bool parse_int(const char* text, long lo, long hi, int32_t* value) {
  // strtol sets errno on overflow but never clears it, so a stale value from an earlier call would
  // reject good input.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // end == text catches an empty string, and *end catches trailing characters: "480x" stops at the
  // x and is refused.
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// The operands after the options: INPUT OUTPUT, INPUT with --info, or
// INPUT... with -o DIR. Returns -1, or the exit status of a usage error.
int parse_operands(int argc, char** argv, int first, Options* options) {
  Options& o = *options;
  const int positional = argc - first;
  if (!o.output_dir.empty()) {
    if (positional < 1) return error(kExitUsage, "expected INPUT... with -o DIR; see --help");
    for (int i = first; i < argc; ++i) o.inputs.emplace_back(argv[i]);
  } else {
    // A lone operand is enough only with --info; without it, both INPUT and OUTPUT are required.
    if (positional < 1 || positional > 2 || (positional == 1 && !o.info)) {
      return error(kExitUsage, o.info ? "expected INPUT [OUTPUT]; see --help"
                                      : "expected INPUT and OUTPUT; see --help");
    }
    o.inputs.emplace_back(argv[first]);
    if (positional == 2) o.output = argv[first + 1];
  }
  if (o.recursive && o.output_dir.empty()) {
    return error(kExitUsage, "--recursive needs -o DIR; see --help");
  }
  // parse_int refuses rates below 1, so 0 can only mean that -r was never given. The rate is
  // required with --info too.
  if (o.out_rate == 0) {
    return error(kExitUsage, "missing output rate (-r RATE); see --help");
  }
  return -1;
}

}  // namespace

// Returning the code it was given lets a caller print and leave in one statement.
int error(int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProg, message.c_str());
  return code;
}

// Any value other than the default and medium constants reads as "high".
const char* quality_name(int32_t quality) {
  switch (quality) {
    case ZIR_QUALITY_DEFAULT:
      return "default";
    case ZIR_QUALITY_MEDIUM:
      return "medium";
    default:
      return "high";
  }
}

// Each option is checked as it is met, and the first bad one ends parsing. A repeated option
// overwrites the earlier value. Rules that span several options wait for parse_operands, since
// options may come in any order.
int parse_command_line(int argc, char** argv, Options* options) {
  Options& o = *options;
  // Values from 256 up cannot collide with the character codes that the short options return.
  enum { kOptRaw = 256, kOptVersion, kOptAdjust, kOptRecursive };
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
      {"output-dir", required_argument, nullptr, 'o'},
      {"jobs", required_argument, nullptr, 'j'},
      {"recursive", no_argument, nullptr, kOptRecursive},
      {nullptr, 0, nullptr, 0},
  };
  // Silences getopt's own messages. The leading ':' in the option string makes a missing value
  // return ':' instead of '?', so the two errors get different texts.
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":r:b:f:o:j:iqh", kLong, nullptr)) != -1) {
    switch (c) {
      case 'r':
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
        if (output_format_named(optarg) == nullptr) {
          return error(kExitUsage, std::string("unknown output format '") + optarg +
                                       "'; accepted: " + accepted_output_formats());
        }
        o.format = optarg;
        break;
      case 'o':
        // An empty output_dir stands for the single-output form, so an empty argument would
        // otherwise act as if -o were absent.
        if (*optarg == '\0') return error(kExitUsage, "-o needs a directory; see --help");
        o.output_dir = optarg;
        break;
      case 'j':
        // The lower bound of 1 keeps 0 as the default's mark for one job per core.
        if (!parse_int(optarg, 1, 1024, &o.jobs)) {
          return error(kExitUsage,
                       std::string("invalid number of jobs '") + optarg + "' (1 to 1024)");
        }
        break;
      case kOptRecursive:
        o.recursive = true;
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
        // Returns at once, so later options and the operands go unchecked and no rate is needed.
        std::fputs(kHelp, stdout);
        return kExitOk;
      case kOptVersion:
        std::printf("%s (libmulo_RES) 1.0.0\n", kProg);
        return kExitOk;
      case kOptAdjust: {
        char* end = nullptr;
        const double ppm = std::strtod(optarg, &end);
        // The range test is negated so that NaN, which fails every comparison, is rejected too.
        if (end == optarg || *end != '\0' || !(ppm >= -10000.0 && ppm <= 10000.0)) {
          return error(kExitUsage,
                       std::string("invalid adjustment '") + optarg + "' (-10000 to 10000 ppm)");
        }
        // Stored in parts per billion: 12.5 ppm becomes 12500. The limit of 10000 ppm gives
        // 10000000, well inside int32_t.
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
  // optind is now the index of the first operand.
  return parse_operands(argc, argv, optind, &o);
}

}  // namespace zir_cli
