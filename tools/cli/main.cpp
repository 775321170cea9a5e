// SPDX-License-Identifier: MIT
// zir-resample: converts the sample rate of audio files through the public
// interface of libmulo_RES: one input to one output, or many inputs into a
// directory on several threads.
#include <cstdio>

#include "audio_file.h"
#include "batch.h"
#include "convert_file.h"
#include "options.h"

namespace {

using namespace zir_cli;

void print(const Report& report) {
  std::fputs(report.out.c_str(), stdout);
  std::fflush(stdout);
  std::fputs(report.err.c_str(), stderr);
}

int run_single(const Options& o) {
  FileTask task;
  task.input = o.inputs.front();
  task.output = o.output;
  Report report;
  int rc = task.output.empty() ? kExitOk : resolve_output_format(o, &task, &report);
  if (rc == kExitOk) rc = convert_file(o, task, &report);
  print(report);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const int rc = parse_command_line(argc, argv, &o);
  if (rc >= 0) return rc;
  remove_temporary_output_on_signals();
  return o.output_dir.empty() ? run_single(o) : run_batch(o);
}
