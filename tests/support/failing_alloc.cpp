// SPDX-License-Identifier: MIT
#include "support/failing_alloc.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using MallocFn = void* (*)(std::size_t);
using CallocFn = void* (*)(std::size_t, std::size_t);
using ReallocFn = void* (*)(void*, std::size_t);
using FreeFn = void (*)(void*);
using AlignedFn = void* (*)(std::size_t, std::size_t);
using PosixMemalignFn = int (*)(void**, std::size_t, std::size_t);

// The same-named functions of the next allocator. The definitions below hide them, so they are
// reached only through these pointers.
struct Next {
  MallocFn malloc;
  CallocFn calloc;
  ReallocFn realloc;
  FreeFn free;
  AlignedFn aligned_alloc;
  AlignedFn memalign;
  PosixMemalignFn posix_memalign;
};

// Zero-initialized before any constructor runs, so an allocation made during start-up already
// finds a valid state: a null free means not looked up yet.
Next g_next{};
bool g_resolving = false;

// dlsym allocates while the functions are looked up: those few requests are
// served from here and never freed.
alignas(64) unsigned char g_boot[1 << 16];
std::size_t g_boot_used = 0;

bool from_boot(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return b >= g_boot && b < g_boot + sizeof g_boot;
}

// Rounds the used count up to a multiple of align, so with 100 bytes used and align 16 the block
// starts at (100 + 15) / 16 * 16 = 112. Returns null once the request no longer fits.
void* boot_alloc(std::size_t n, std::size_t align) {
  const std::size_t start = (g_boot_used + align - 1) / align * align;
  if (start + n > sizeof g_boot) {
    return nullptr;
  }
  g_boot_used = start + n;
  return g_boot + start;
}

template <typename Fn>
Fn next_fn(const char* name) {
  void* sym = dlsym(RTLD_NEXT, name);
  Fn fn;
  std::memcpy(&fn, &sym, sizeof fn);
  return fn;
}

// dlsym may allocate and so re-enter the functions below; the nested call returns from here at
// once with g_resolving still true, which sends its request to g_boot instead of recursing.
void resolve() {
  if (g_next.free != nullptr || g_resolving) {
    return;
  }
  g_resolving = true;
  Next n{};
  n.malloc = next_fn<MallocFn>("malloc");
  n.calloc = next_fn<CallocFn>("calloc");
  n.realloc = next_fn<ReallocFn>("realloc");
  n.aligned_alloc = next_fn<AlignedFn>("aligned_alloc");
  n.memalign = next_fn<AlignedFn>("memalign");
  n.posix_memalign = next_fn<PosixMemalignFn>("posix_memalign");
  n.free = next_fn<FreeFn>("free");
  if (n.malloc == nullptr || n.calloc == nullptr || n.realloc == nullptr || n.free == nullptr ||
      n.aligned_alloc == nullptr || n.memalign == nullptr || n.posix_memalign == nullptr) {
    std::fputs("failing_alloc: the next allocator is not found\n", stderr);
    std::abort();
  }
  g_next = n;
  g_resolving = false;
}

// Failure injection.
bool g_armed = false;
long g_count = 0;
long g_fail_at = -1;
bool g_failed = false;

// Numbers the requests from 0 while armed and picks the one equal to g_fail_at. After arm(2) the
// first two succeed, the third fails and later ones succeed again.
bool fail_this_one() {
  if (!g_armed) {
    return false;
  }
  const long index = g_count++;
  if (index == g_fail_at) {
    g_failed = true;
    return true;
  }
  return false;
}

// Blocks kept while tracking: an open-addressing set of addresses, stored
// inverted so that a leak checker scanning this table does not take them
// for references.
constexpr std::size_t kSlots = std::size_t{1} << 16;
// With inverted keys, 0 and 1 would stand for the two highest addresses, which no block has, so
// they are free to mark slots.
constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kGone = 1;
uintptr_t g_slots[kSlots];
std::size_t g_kept = 0;
bool g_tracking = false;

std::size_t slot_of(uintptr_t key) { return (key * 0x9E3779B97F4A7C15ull >> 16) & (kSlots - 1); }

// Takes the first empty or vacated slot without looking for the key further on: a live address is
// unique, and forget removed any earlier entry when that block was freed.
void keep(void* p) {
  if (!g_tracking || p == nullptr) {
    return;
  }
  const uintptr_t key = ~reinterpret_cast<uintptr_t>(p);
  for (std::size_t i = slot_of(key), n = 0; n < kSlots; i = (i + 1) & (kSlots - 1), ++n) {
    if (g_slots[i] == kEmpty || g_slots[i] == kGone) {
      g_slots[i] = key;
      ++g_kept;
      return;
    }
  }
  std::fputs("failing_alloc: too many blocks kept\n", stderr);
  std::abort();
}

// Works with tracking off too, since kept blocks may be freed after track_end. An address that was
// never kept ends at an empty slot or after kSlots probes and changes nothing.
void forget(void* p) {
  if (g_kept == 0 || p == nullptr) {
    return;
  }
  const uintptr_t key = ~reinterpret_cast<uintptr_t>(p);
  for (std::size_t i = slot_of(key), n = 0; n < kSlots; i = (i + 1) & (kSlots - 1), ++n) {
    if (g_slots[i] == kEmpty) {
      return;
    }
    if (g_slots[i] == key) {
      // Not kEmpty, which would cut the probe chain. If two keys hash to slot 5, the second sits
      // in 6; emptying 5 would make a later search for it stop there.
      g_slots[i] = kGone;
      --g_kept;
      return;
    }
  }
}

// Takes a member pointer rather than the function itself, because g_next may be filled only by the
// resolve() inside.
void* aligned_block(std::size_t align, std::size_t n, AlignedFn Next::*fn) {
  resolve();
  if (g_resolving) {
    return boot_alloc(n, align < 16 ? 16 : align);
  }
  if (fail_this_one()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = (g_next.*fn)(align, n);
  keep(p);
  return p;
}

}  // namespace

namespace failing_alloc {

void arm(long index) {
  g_count = 0;
  g_fail_at = index;
  g_failed = false;
  g_armed = true;
}

// Leaves g_failed alone, so failed() still answers for this run until the next arm.
long disarm() {
  g_armed = false;
  g_fail_at = -1;
  return g_count;
}

bool failed() { return g_failed; }

void track_begin() { g_tracking = true; }
void track_end() { g_tracking = false; }
std::size_t live_blocks() { return g_kept; }

}  // namespace failing_alloc

extern "C" {

void* malloc(std::size_t n) noexcept {
  resolve();
  if (g_resolving) {
    return boot_alloc(n, 16);
  }
  if (fail_this_one()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = g_next.malloc(n);
  keep(p);
  return p;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  resolve();
  if (g_resolving) {
    // Guards the product against wrapping. The bytes need no clearing, as g_boot starts zeroed and
    // no part of it is handed out twice.
    return size != 0 && count > SIZE_MAX / size ? nullptr : boot_alloc(count * size, 16);
  }
  if (fail_this_one()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = g_next.calloc(count, size);
  keep(p);
  return p;
}

void* realloc(void* old, std::size_t n) noexcept {
  resolve();
  if (old != nullptr && from_boot(old)) {
    void* p = malloc(n);
    if (p != nullptr) {
      // The old size is not recorded, so the copy takes n bytes but stops at the end of g_boot:
      // from offset 65000 with n = 1000 it takes 65536 - 65000 = 536.
      const std::size_t room =
          static_cast<std::size_t>(g_boot + sizeof g_boot - static_cast<unsigned char*>(old));
      std::memcpy(p, old, n < room ? n : room);
    }
    return p;
  }
  if (g_resolving) {
    return boot_alloc(n, 16);
  }
  if (fail_this_one()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = g_next.realloc(old, n);
  // A null result for n > 0 means old is still allocated and must stay kept; for n == 0 it is
  // taken as freed.
  if (p != nullptr || n == 0) {
    forget(old);
  }
  keep(p);
  return p;
}

void free(void* p) noexcept {
  // Tested before resolve(), so boot blocks freed during the lookup are ignored too.
  if (p == nullptr || from_boot(p)) {
    return;
  }
  resolve();
  forget(p);
  g_next.free(p);
}

void* aligned_alloc(std::size_t align, std::size_t n) noexcept {
  return aligned_block(align, n, &Next::aligned_alloc);
}

void* memalign(std::size_t align, std::size_t n) noexcept {
  return aligned_block(align, n, &Next::memalign);
}

int posix_memalign(void** out, std::size_t align, std::size_t n) noexcept {
  resolve();
  if (g_resolving) {
    *out = boot_alloc(n, align < 16 ? 16 : align);
    return *out != nullptr ? 0 : ENOMEM;
  }
  if (fail_this_one()) {
    return ENOMEM;
  }
  const int rc = g_next.posix_memalign(out, align, n);
  if (rc == 0) {
    keep(*out);
  }
  return rc;
}

}  // extern "C"

// The replaceable operators, on the functions above.
namespace {
// operator new must give a non-null pointer even for size 0, where malloc may return null, so at
// least one byte is requested.
void* new_block(std::size_t n) { return malloc(n != 0 ? n : 1); }
void* new_aligned(std::size_t n, std::align_val_t a) {
  void* p = nullptr;
  return posix_memalign(&p, static_cast<std::size_t>(a), n != 0 ? n : 1) == 0 ? p : nullptr;
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = new_block(n)) {
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = new_block(n)) {
    return p;
  }
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return new_block(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return new_block(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  if (void* p = new_aligned(n, a)) {
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
  if (void* p = new_aligned(n, a)) {
    return p;
  }
  throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return new_aligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return new_aligned(n, a);
}
// Every form can end in free, which accepts blocks of both malloc and posix_memalign; size and
// alignment are not needed.
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }
