// SPDX-License-Identifier: MIT
// Many inputs into one output directory (-o DIR): names kept, directories
// taken whole with --recursive, each file converted by its own converter on
// one of -j threads, with progress on a terminal.
#ifndef ZIR_RESAMPLE_BATCH_H
#define ZIR_RESAMPLE_BATCH_H

#include <string>
#include <vector>

#include "options.h"

namespace zir_cli {

struct BatchFile {
  std::string input;
  std::string output;
};

// The inputs and the outputs they go to, in the order given (a directory's
// files sorted by name). Returns kExitOk, or the exit status of the error it
// has printed (two inputs writing one output).
int plan_batch(const Options& o, std::vector<BatchFile>* files);

// Converts every file; a failed one is reported on its own line and the
// others go on. Returns kExitOk, or the exit status of the first failed
// file in the order given.
int run_batch(const Options& o);

}  // namespace zir_cli

#endif
