// SPDX-License-Identifier: MIT
#include "log_bridge.h"

#include <Python.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "mulo_res.h"

namespace mulo_py {
namespace {

std::atomic<bool> g_active{false};

void on_line(void*, const char* line) {
  if (!g_active.load() || !Py_IsInitialized() || _Py_IsFinalizing()) {
    std::fputs(line, stderr);
    return;
  }
  const PyGILState_STATE gil = PyGILState_Ensure();
  std::size_t len = std::strlen(line);
  if (len > 0 && line[len - 1] == '\n') --len;
  PyObject* logging = PyImport_ImportModule("logging");
  PyObject* logger =
      logging != nullptr ? PyObject_CallMethod(logging, "getLogger", "s", "mulo_res") : nullptr;
  PyObject* text = PyUnicode_DecodeUTF8(line, static_cast<Py_ssize_t>(len), "replace");
  PyObject* done = logger != nullptr && text != nullptr
                       ? PyObject_CallMethod(logger, "warning", "sO", "%s", text)
                       : nullptr;
  if (done == nullptr) {
    // A failing handler must not leave an exception set on this thread.
    PyErr_WriteUnraisable(nullptr);
  }
  Py_XDECREF(done);
  Py_XDECREF(text);
  Py_XDECREF(logger);
  Py_XDECREF(logging);
  PyGILState_Release(gil);
}

}  // namespace

void install_log_bridge() {
  g_active.store(true);
  ZIR_Resampler_SetLogHandler(&on_line, nullptr);
}

void remove_log_bridge() {
  g_active.store(false);
  ZIR_Resampler_SetLogHandler(nullptr, nullptr);
}

}  // namespace mulo_py
