#include "core/res_diag.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>

namespace res {
namespace {

// Where lines go: the handler set by ZIR_Resampler_SetLogHandler, or
// standard error while none is set. Guarded by its own mutex, so a line is
// never split between two handlers and the handler sees one line at a time.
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

void diag(const char* func, int line, const char* fmt, ...) {
  // Format into one buffer and write it with a single call, so that lines of
  // concurrent writers do not interleave.
  char buf[512];
  int len = std::snprintf(buf, sizeof buf, "[Func]:%s [Line]:%d [Info]:", func, line);
  if (len < 0) {
    return;
  }
  if (static_cast<unsigned>(len) < sizeof buf) {
    va_list ap;
    va_start(ap, fmt);
    int more = std::vsnprintf(buf + len, sizeof buf - static_cast<unsigned>(len), fmt, ap);
    va_end(ap);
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

}  // namespace res
