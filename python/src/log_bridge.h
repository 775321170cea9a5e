// SPDX-License-Identifier: MIT
// The library's diagnostic lines to Python's logging: logger "mulo_res",
// level WARNING, one record per line without its line feed.
//
// The library calls its log handler while it holds its process-wide mutex,
// on whatever thread called it. Running Python code there could destroy a
// converter (a garbage collection finalising one), whose destroy call would
// wait for that same mutex forever. So the handler only keeps the line; the
// binding hands the kept lines to logging after each call into the library,
// once it holds the GIL again.
#ifndef MULO_RES_PY_LOG_BRIDGE_H
#define MULO_RES_PY_LOG_BRIDGE_H

namespace mulo_py {

// Installs the library's process-wide log handler.
void install_log_bridge();
// Logs the remaining lines and gives the library's lines back to standard
// error (at interpreter exit). Needs the GIL.
void remove_log_bridge();
// Logs the kept lines, in the order the library wrote them. Needs the GIL;
// leaves a Python exception that is already set as it was.
void emit_pending_lines();

}  // namespace mulo_py

#endif
