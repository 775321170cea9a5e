// SPDX-License-Identifier: MIT
// The optional external coefficient library libmulo_RES_ext.so and the
// references that live polyphase states hold on it.
//
// The library is opened by a table-driven creation that finds it closed, and
// it stays open exactly as long as some live state holds a reference: every
// table-driven state created while the library was available holds one, and
// so does every state that a reconfiguration moves onto a mid row. The last
// release closes it; the mid table is searched only while it is open.
//
// Nothing here locks: callers serialise every create, reconfiguration and
// free (the public layer holds its global mutex around them).
#ifndef MULO_RES_POLYPHASE_EXT_LIB_H
#define MULO_RES_POLYPHASE_EXT_LIB_H

#include <cstdint>

namespace res {

// File name the dynamic loader searches for.
constexpr const char kExtLibName[] = "libmulo_RES_ext.so";

// Opens the library if it is not open (printing the dlopen message when that
// fails, or when an array it exports does not have the size its rows read:
// such a library counts as not found) and, when it is open, looks the ten mid arrays up again and
// copies them into the mid table. Returns true when the library is open.
bool resampler_open_ext_lib();

// True while the library is open (the mid table may be searched).
bool ext_lib_is_open();

// Takes one reference for a state. The library must be open.
void ext_lib_acquire();

// Gives back one reference; the last one closes the library.
void ext_lib_release();

// Closes the library when no state holds a reference (after a creation that
// opened it but made no state that keeps it).
void ext_lib_close_if_unused();

namespace testing {
// Number of references held by live states.
int32_t ext_lib_ref_count();
// Makes later opening attempts look for `file_name` instead of the library's
// own name (nullptr restores it), so that a test can have the loader fail
// while the library is installed. Not exported; for the tests only.
void set_ext_lib_file_name(const char* file_name);
}  // namespace testing

}  // namespace res

#endif
