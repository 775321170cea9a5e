// SPDX-License-Identifier: MIT
// An allocator for the test executables that sweep allocation failures.
//
// failing_alloc.cpp defines malloc, calloc, realloc, free, aligned_alloc,
// posix_memalign, memalign, valloc, pvalloc and every replaceable operator
// new and delete of the executable; the dynamic loader binds the calls of
// every shared object to them, libmulo_RES.so and the ALSA module included.
// Each forwards to the allocator next in the search order (the C library's,
// or the sanitizer's in a sanitizer build, which so keeps its leak checks).
// On top it can fail one chosen allocation and keep the blocks allocated
// while tracking is on, so a test tells what a call left behind.
//
// Only for single-threaded use around the calls under test.
#ifndef MULO_RES_TESTS_FAILING_ALLOC_H
#define MULO_RES_TESTS_FAILING_ALLOC_H

#include <cstddef>

namespace failing_alloc {

// From now on allocation number `index` (0 = the next one) fails; requests
// are counted from here. A negative index counts without failing any.
void arm(long index);
// Stops failing and counting; returns the requests counted since arm.
long disarm();
// True when the request chosen at the last arm was reached and failed.
bool failed();

// Keeps every block allocated from now on until it is freed.
void track_begin();
// Stops keeping new blocks (those kept stay kept until freed).
void track_end();
// Blocks kept and not freed.
std::size_t live_blocks();

}  // namespace failing_alloc

#endif
