// The library's single diagnostic writer.
//
// Every event is one line on standard error:
//   "[Func]:<func> [Line]:<line> [Info]:<message>"
// where func and line are fixed per message and the message text (with its own
// line end) comes from a printf-style format. The line goes to the handler
// set by ZIR_Resampler_SetLogHandler when there is one.
#ifndef MULO_RES_CORE_DIAG_H
#define MULO_RES_CORE_DIAG_H

namespace res {

#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
void diag(const char* func, int line, const char* fmt, ...);

using LogHandler = void (*)(void* user, const char* line);
// nullptr restores standard error.
void set_log_handler(LogHandler fn, void* user);

}  // namespace res

#endif
