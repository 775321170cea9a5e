#include "core/res_diag.h"

#include <cstdarg>
#include <cstdio>

namespace res {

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
  std::fwrite(buf, 1, static_cast<std::size_t>(len), stderr);
}

}  // namespace res
