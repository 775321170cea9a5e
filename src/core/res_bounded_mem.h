// SPDX-License-Identifier: MIT
// Bounded copy, move and fill used for every buffer operation of the library.
//
// The contract is the one of the C11 bounds-checking interface: destination,
// destination capacity in bytes, source (or fill value), count in bytes; the
// result is 0 on success and nonzero when the destination is empty, the source
// is empty, or the count exceeds the capacity. These are our own functions,
// under our own names, so they never clash with a C library that has them.
#ifndef MULO_RES_CORE_BOUNDED_MEM_H
#define MULO_RES_CORE_BOUNDED_MEM_H

#include <cstddef>

namespace res {

// Error codes of the bounded functions (nonzero, printed in hexadecimal by callers).
constexpr int kMemErrNull = 0x16;   // empty destination or source
constexpr int kMemErrRange = 0x22;  // count above capacity, or capacity out of range

// Copies count bytes. Overlapping areas are copied as a move would, so an
// in-place call (destination equal to source) keeps the data intact.
int mem_copy_s(void* dest, std::size_t dest_cap, const void* src, std::size_t count);
// Moves count bytes; the areas may overlap.
int mem_move_s(void* dest, std::size_t dest_cap, const void* src, std::size_t count);
// Fills count bytes with the low byte of value. When count exceeds the
// capacity, the whole capacity is filled and an error is still returned.
int mem_set_s(void* dest, std::size_t dest_cap, int value, std::size_t count);

namespace testing {
// Makes the bounded operation number `after` (0 = the next one) return `code`
// instead of doing its work; a negative `after` switches the injection off.
// Used by the tests to reach the failure paths and their messages.
void inject_mem_failure(int after, int code);
}  // namespace testing

}  // namespace res

#endif
