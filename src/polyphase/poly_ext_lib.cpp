#include "polyphase/poly_ext_lib.h"

#include <dlfcn.h>

#include "core/res_diag.h"
#include "polyphase/poly_rate_table.h"

namespace res {

namespace {

// Process-wide; changed only under the callers' serialisation.
void* g_ext_handle = nullptr;
int32_t g_ext_refs = 0;
const char* g_ext_file_name = kExtLibName;

void fill_mid_table(void* handle) {
  for (const MidTableSymbol& sym : g_res_mid_symbols) {
    // The array itself is exported under the name: its address is the table.
    *sym.slot = static_cast<const int16_t*>(dlsym(handle, sym.name));
  }
  copy_mid_pointers_to_rows();
}

void close_library() {
  dlclose(g_ext_handle);
  g_ext_handle = nullptr;
}

}  // namespace

bool resampler_open_ext_lib() {
  if (g_ext_handle == nullptr) {
    g_ext_handle = dlopen(g_ext_file_name, RTLD_LAZY);
    if (g_ext_handle == nullptr) {
      diag(msg::kExtLibOpen);
      return false;
    }
  }
  fill_mid_table(g_ext_handle);
  return true;
}

bool ext_lib_is_open() { return g_ext_handle != nullptr; }

void ext_lib_acquire() { ++g_ext_refs; }

void ext_lib_release() {
  if (g_ext_refs > 0) {
    --g_ext_refs;
  }
  ext_lib_close_if_unused();
}

void ext_lib_close_if_unused() {
  if (g_ext_refs == 0 && g_ext_handle != nullptr) {
    close_library();
  }
}

namespace testing {
int32_t ext_lib_ref_count() { return g_ext_refs; }
void set_ext_lib_file_name(const char* file_name) {
  g_ext_file_name = file_name != nullptr ? file_name : kExtLibName;
}
}  // namespace testing

}  // namespace res
