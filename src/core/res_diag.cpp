// SPDX-License-Identifier: MIT
#include "core/res_diag.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>

namespace res {
namespace {

// Where lines go: the handler set by ZIR_Resampler_SetLogHandler, or
// standard error while none is set. The pair is guarded by its own mutex,
// taken only to set or read it and to write a line (never by a conversion
// that writes none), so a reader always sees a handler with its own user
// pointer, a line is never split between two handlers and the handler sees
// one line at a time.
pthread_mutex_t g_log_mutex = PTHREAD_MUTEX_INITIALIZER;
LogHandler g_log_fn = nullptr;
void* g_log_user = nullptr;

}  // namespace

void set_log_handler(LogHandler fn, void* user) {
  pthread_mutex_lock(&g_log_mutex);
  g_log_fn = fn;
  g_log_user = fn != nullptr ? user : nullptr;
  pthread_mutex_unlock(&g_log_mutex);
}

void get_log_handler(LogHandler* fn, void** user) {
  pthread_mutex_lock(&g_log_mutex);
  *fn = g_log_fn;
  *user = g_log_user;
  pthread_mutex_unlock(&g_log_mutex);
}

namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
void write_line(const DiagSite& site, const char* text, va_list ap) {
  // Format into one buffer and write it with a single call, so that lines of
  // concurrent writers do not interleave.
  char buf[512];
  int len = std::snprintf(buf, sizeof buf, "[Func]:%s [Line]:%d [Info]:", site.func, site.line);
  if (len < 0) {
    return;
  }
  if (static_cast<unsigned>(len) < sizeof buf) {
    int more = std::vsnprintf(buf + len, sizeof buf - static_cast<unsigned>(len), text, ap);
    if (more > 0) {
      len += more;
    }
  }
  if (static_cast<unsigned>(len) >= sizeof buf) {
    len = static_cast<int>(sizeof buf) - 1;
  }
  pthread_mutex_lock(&g_log_mutex);
  if (g_log_fn != nullptr) {
    buf[len] = '\0';
    g_log_fn(g_log_user, buf);
  } else {
    std::fwrite(buf, 1, static_cast<std::size_t>(len), stderr);
  }
  pthread_mutex_unlock(&g_log_mutex);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace

void diag(DiagMessage m, ...) {
  va_list ap;
  va_start(ap, m);
  write_line(m.site, m.text, ap);
  va_end(ap);
}

void diag(const DiagSite& site, const char* text, ...) {
  va_list ap;
  va_start(ap, text);
  write_line(site, text, ap);
  va_end(ap);
}

}  // namespace res
