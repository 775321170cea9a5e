// SPDX-License-Identifier: MIT
// The library's diagnostic lines to Python's logging: logger "mulo_res",
// level WARNING, one record per line without its line feed.
#ifndef MULO_RES_PY_LOG_BRIDGE_H
#define MULO_RES_PY_LOG_BRIDGE_H

namespace mulo_py {

// Installs the process-wide log handler of the library. The handler may run
// on any thread that calls the library, with or without the GIL; it takes
// the GIL itself. Every call into the library must therefore be made with
// the GIL released, or the handler could wait for it forever.
void install_log_bridge();
// Gives the library's lines back to standard error (at interpreter exit).
void remove_log_bridge();

}  // namespace mulo_py

#endif
