// SPDX-License-Identifier: MIT
// One conversion of the tool: an input file through its own converter into
// one output, with the report, notices and the error it ends with gathered
// as text, so that conversions on several threads print whole lines.
#ifndef ZIR_RESAMPLE_CONVERT_FILE_H
#define ZIR_RESAMPLE_CONVERT_FILE_H

#include <atomic>
#include <cstdint>
#include <string>

#include "audio_file.h"
#include "options.h"

namespace zir_cli {

// What a conversion prints: the report (standard output, or standard error
// when the audio takes standard output) and the notices and the error line
// (standard error).
struct Report {
  std::string out;
  std::string err;
};

struct FileTask {
  std::string input;
  std::string output;  // empty: --info only
  // The container, resolved from the name or --format; nullptr with --info
  // only.
  const OutputFormat* format = nullptr;
  // True when nothing asked for this container (no extension, "-", no
  // --format): a pipe then gets one that streams.
  bool format_by_default = false;
  // Frames read so far, for progress; may be null.
  std::atomic<int64_t>* frames_read = nullptr;
};

// Sets task->format to the container task->output's name or --format asks
// for, or one that streams for a pipe when nothing asked; decided before
// any byte is written. Returns kExitOk, or the exit status of the error put
// into `report` (no such format; a pipe asked for a container that cannot
// stream).
int resolve_output_format(const Options& o, FileTask* task, Report* report);

// Converts one file; returns the exit status (kExitOk or the error's) with
// everything to print in `report`.
int convert_file(const Options& o, const FileTask& task, Report* report);

}  // namespace zir_cli

#endif
