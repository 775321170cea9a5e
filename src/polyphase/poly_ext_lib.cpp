// SPDX-License-Identifier: MIT
#include "polyphase/poly_ext_lib.h"

#include <dlfcn.h>
#include <link.h>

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

// True when every array the library exports has the size the mid rows read
// (an array it lacks leaves its rows out and is no mismatch). The size comes
// from the library's symbol table entry for the address dlsym gave.
bool arrays_have_expected_sizes(void* handle) {
  for (int i = 0; i < kMidTableCount; ++i) {
    void* address = dlsym(handle, g_res_mid_symbols[i].name);
    if (address == nullptr) {
      continue;
    }
    Dl_info where{};
    void* entry = nullptr;
    if (dladdr1(address, &where, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr ||
        where.dli_saddr != address) {
      return false;
    }
    const auto* sym = static_cast<const ElfW(Sym)*>(entry);
    const auto expected = static_cast<uint64_t>(mid_symbol_value_count(i)) * sizeof(int16_t);
    if (static_cast<uint64_t>(sym->st_size) != expected) {
      return false;
    }
  }
  return true;
}

void close_library() {
  dlclose(g_ext_handle);
  g_ext_handle = nullptr;
}

}  // namespace

bool resampler_open_ext_lib() {
  if (g_ext_handle == nullptr) {
    g_ext_handle = dlopen(g_ext_file_name, RTLD_LAZY);
    // A library whose arrays do not have the sizes the rows read is not
    // this library's: it is treated as not found.
    if (g_ext_handle != nullptr && !arrays_have_expected_sizes(g_ext_handle)) {
      close_library();
    }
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
