// SPDX-License-Identifier: MIT
// The command line of zir-resample: options, inputs and where the outputs go.
#ifndef ZIR_RESAMPLE_OPTIONS_H
#define ZIR_RESAMPLE_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "mulo_res.h"

namespace zir_cli {

constexpr const char* kProg = "zir-resample";

enum Exit {
  kExitOk = 0,
  kExitConversion = 1,
  kExitUsage = 2,
  kExitInput = 3,
  kExitUnsupported = 4,
  kExitOutput = 5,
};

struct Options {
  int32_t out_rate = 0;
  int32_t block = 0;  // 0: default
  bool info = false;
  bool quiet = false;
  bool raw = false;
  std::string format;  // --format; empty: from the output name
  int32_t quality = ZIR_QUALITY_HIGH;
  int32_t adjust_ppb = 0;
  std::vector<std::string> inputs;
  std::string output;      // INPUT OUTPUT form; empty with --info alone or -o
  std::string output_dir;  // -o DIR; empty: one input, one output
  bool recursive = false;
  int32_t jobs = 0;  // -j; 0: one per core
};

// "default", "medium" or "high".
const char* quality_name(int32_t quality);

// Reads the command line into `options`. Returns -1 when the tool goes on
// to convert, otherwise the exit status (after --help or --version, or a
// usage error, which it has printed).
int parse_command_line(int argc, char** argv, Options* options);

// Prints "zir-resample: message" on standard error and returns `code`.
int error(int code, const std::string& message);

}  // namespace zir_cli

#endif
