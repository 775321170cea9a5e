// SPDX-License-Identifier: MIT
// The allocation-failure sweep over one way of making a converter: for every
// k, the k-th allocation of the make fails. Each make must then either fail
// cleanly (nothing returned, the code it documents for lack of memory, not a
// block left behind) or give an object that converts exactly like one made
// with memory to spare. After the sweep the same make works and gives the
// same stream. Needs support/failing_alloc.cpp linked into the executable.
#ifndef MULO_RES_TESTS_ALLOC_SWEEP_H
#define MULO_RES_TESTS_ALLOC_SWEEP_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/failing_alloc.h"

namespace alloc_sweep {

// A code value no make reports: the make has no code of its own.
constexpr int32_t kNoCode = INT32_MIN;

struct Subject {
  std::string what;
  // Makes the object, or nullptr; *code is what the make reported.
  std::function<void*(int32_t* code)> make;
  // Converts the subject's fixed input with obj into out (room enough, so
  // that nothing is allocated); returns the values written.
  std::function<std::size_t(void* obj, std::vector<int16_t>* out)> run;
  std::function<void(void*)> destroy;
  int32_t no_memory_code;  // what a make that ran out of memory reports, or kNoCode
  int32_t ok_code;         // what a successful make reports (ignored with kNoCode)
  std::size_t room;        // values the run may write
};

// Stream of a fresh object, made with memory to spare.
inline std::vector<int16_t> reference(const Subject& s) {
  int32_t code = 0;
  void* obj = s.make(&code);
  EXPECT_NE(obj, nullptr) << s.what << ": the make fails with memory to spare";
  std::vector<int16_t> out(s.room);
  if (obj != nullptr) {
    out.resize(s.run(obj, &out));
    s.destroy(obj);
  }
  return out;
}

// Largest number of requests one make may take before the sweep gives up.
constexpr long kMaxRequests = 2000;

// The sweep. With `shared`, one object made first stays alive through it, so
// the makes find the tables it shares already built (and must give back the
// references they take when they fail).
inline void sweep(const Subject& s, bool shared) {
  SCOPED_TRACE(s.what + (shared ? " (tables shared)" : " (tables built)"));
  const std::vector<int16_t> want = reference(s);
  ASSERT_FALSE(want.empty());
  std::vector<int16_t> got(s.room);
  int32_t code = 0;
  failing_alloc::track_begin();
  void* held = shared ? s.make(&code) : nullptr;
  const std::size_t base = failing_alloc::live_blocks();
  long requests = 0;
  for (long k = 0;; ++k) {
    ASSERT_LT(k, kMaxRequests) << "a make that never stops allocating";
    code = 12345;
    failing_alloc::arm(k);
    void* obj = s.make(&code);
    requests = failing_alloc::disarm();
    const bool hit = failing_alloc::failed();
    if (obj == nullptr) {
      ASSERT_TRUE(hit) << "a make failed without a failed allocation";
      if (s.no_memory_code != kNoCode) {
        EXPECT_EQ(code, s.no_memory_code) << "failed allocation " << k;
      }
      EXPECT_EQ(failing_alloc::live_blocks(), base) << "blocks left by failed allocation " << k;
    } else {
      if (s.no_memory_code != kNoCode) {
        EXPECT_EQ(code, s.ok_code) << "failed allocation " << k;
      }
      // An allocation the object does without must not change what it gives.
      got.resize(s.room);
      got.resize(s.run(obj, &got));
      EXPECT_EQ(got, want) << "made past failed allocation " << k;
      s.destroy(obj);
      EXPECT_EQ(failing_alloc::live_blocks(), base) << "blocks left after failed allocation " << k;
    }
    if (!hit) {
      break;  // every request of the make has failed once
    }
  }
  EXPECT_GT(requests, 0) << "the make allocates nothing: nothing was swept";
  if (held != nullptr) {
    s.destroy(held);
  }
  EXPECT_EQ(failing_alloc::live_blocks(), 0u) << "blocks (or shared tables) never released";
  failing_alloc::track_end();
  // Afterwards the library works as before.
  EXPECT_EQ(reference(s), want);
}

// Every call after the make (the first run included) with every allocation
// failing: nothing is requested and the stream is the reference.
inline void run_without_memory(const Subject& s) {
  SCOPED_TRACE(s.what);
  const std::vector<int16_t> want = reference(s);
  int32_t code = 0;
  void* obj = s.make(&code);
  ASSERT_NE(obj, nullptr);
  std::vector<int16_t> got(s.room);
  failing_alloc::arm(0);
  const std::size_t n = s.run(obj, &got);
  const long requests = failing_alloc::disarm();
  got.resize(n);
  EXPECT_EQ(requests, 0) << "converting allocates";
  EXPECT_EQ(got, want);
  s.destroy(obj);
}

}  // namespace alloc_sweep

#endif
