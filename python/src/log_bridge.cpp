// SPDX-License-Identifier: MIT
#include "log_bridge.h"

#include <Python.h>

#include <mutex>
#include <string>
#include <vector>

#include "mulo_res.h"

namespace mulo_py {
namespace {

// Lines of callers other than this module (another binding of the library in
// the process) wait for this module's next call; past this many, further
// lines are counted instead of kept.
constexpr std::size_t kMaxKept = 1000;

std::mutex g_mutex;
std::vector<std::string> g_lines;  // written by the library, not yet logged
std::size_t g_dropped = 0;         // lines past kMaxKept

void keep_line(void*, const char* line) {
  std::string text(line);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (g_lines.size() < kMaxKept) {
    g_lines.push_back(std::move(text));
  } else {
    ++g_dropped;
  }
}

void log_lines(const std::vector<std::string>& lines) {
  PyObject* logging = PyImport_ImportModule("logging");
  PyObject* logger =
      logging != nullptr ? PyObject_CallMethod(logging, "getLogger", "s", "mulo_res") : nullptr;
  for (const std::string& line : lines) {
    if (logger == nullptr) break;
    PyObject* done = PyObject_CallMethod(logger, "warning", "ss", "%s", line.c_str());
    if (done == nullptr) PyErr_WriteUnraisable(logger);
    Py_XDECREF(done);
  }
  if (logger == nullptr) PyErr_WriteUnraisable(nullptr);
  Py_XDECREF(logger);
  Py_XDECREF(logging);
}

}  // namespace

void install_log_bridge() { ZIR_Resampler_SetLogHandler(&keep_line, nullptr); }

void emit_pending_lines() {
  std::vector<std::string> lines;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (g_lines.empty()) return;
    lines.swap(g_lines);
    if (g_dropped > 0) {
      lines.push_back(std::to_string(g_dropped) + " more lines of the library were not kept");
      g_dropped = 0;
    }
  }
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  log_lines(lines);
  PyErr_Restore(type, value, traceback);
}

void remove_log_bridge() {
  Py_BEGIN_ALLOW_THREADS ZIR_Resampler_SetLogHandler(nullptr, nullptr);
  Py_END_ALLOW_THREADS emit_pending_lines();
}

}  // namespace mulo_py
