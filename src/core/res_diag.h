// SPDX-License-Identifier: MIT
// The library's single diagnostic writer.
//
// Every event is one line on standard error:
//   "[Func]:<func> [Line]:<line> [Info]:<message>"
// where func, line and the message text (a printf format with its own line
// end) come from the catalogue. The line goes to the handler
// set by ZIR_Resampler_SetLogHandler when there is one.
#ifndef MULO_RES_CORE_DIAG_H
#define MULO_RES_CORE_DIAG_H

#include "core/res_diag_catalogue.h"

namespace res {

// Writes one line of the catalogue (core/res_diag_catalogue.h): at the
// message's own site, or at `site` with the given text.
void diag(DiagMessage m, ...);
void diag(const DiagSite& site, const char* text, ...);

using LogHandler = void (*)(void* user, const char* line);
// nullptr restores standard error.
void set_log_handler(LogHandler fn, void* user);
// The handler and user pointer in force, both nullptr while lines go to
// standard error; read together, as one set_log_handler left them.
void get_log_handler(LogHandler* fn, void** user);

}  // namespace res

#endif
