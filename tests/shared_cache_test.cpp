// SPDX-License-Identifier: MIT
// The shared-table cache: one table per key while anyone holds it, built by
// the first acquire and destroyed by the last release, and safe to use from
// many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/res_shared_cache.h"

namespace {

struct Table {
  int key;
  int32_t refs;
  Table* next;
};

struct Counts {
  std::atomic<int> built{0};
  std::atomic<int> destroyed{0};
};

const Table* get(res::SharedCache<Table>& cache, int key, Counts& n, bool fail = false) {
  return cache.acquire([key](const Table& t) { return t.key == key; },
                       [&]() -> Table* {
                         if (fail) {
                           return nullptr;
                         }
                         n.built.fetch_add(1);
                         return new Table{key, 0, nullptr};
                       });
}

void put(res::SharedCache<Table>& cache, const Table* t, Counts& n) {
  cache.release(t, [&n](Table* gone) {
    n.destroyed.fetch_add(1);
    delete gone;
  });
}

int listed(res::SharedCache<Table>& cache) {
  int k = 0;
  cache.for_each([&k](const Table&) { ++k; });
  return k;
}

TEST(SharedCache, OneTablePerKeyFromFirstAcquireToLastRelease) {
  res::SharedCache<Table> cache;
  Counts n;
  const Table* a = get(cache, 1, n);
  const Table* b = get(cache, 1, n);
  const Table* c = get(cache, 2, n);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->refs, 2);
  EXPECT_EQ(n.built.load(), 2);
  EXPECT_EQ(listed(cache), 2);
  put(cache, a, n);
  EXPECT_EQ(n.destroyed.load(), 0) << "destroyed while still held";
  put(cache, b, n);
  EXPECT_EQ(n.destroyed.load(), 1);
  EXPECT_EQ(listed(cache), 1);
  // Gone with its last reference: the next acquire builds it anew.
  const Table* again = get(cache, 1, n);
  EXPECT_EQ(n.built.load(), 3);
  put(cache, again, n);
  put(cache, c, n);
  EXPECT_EQ(n.destroyed.load(), 3);
  EXPECT_EQ(listed(cache), 0);
}

TEST(SharedCache, FailedBuildsAndStrayReleasesLeaveTheListAsItWas) {
  res::SharedCache<Table> cache;
  Counts n;
  EXPECT_EQ(get(cache, 5, n, true), nullptr);
  EXPECT_EQ(listed(cache), 0);
  const Table* t = get(cache, 5, n);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->refs, 1);
  // nullptr and a table the list never held are ignored.
  auto* stray = new Table{5, 1, nullptr};
  put(cache, nullptr, n);
  put(cache, stray, n);
  EXPECT_EQ(n.destroyed.load(), 0);
  EXPECT_EQ(stray->refs, 1);
  delete stray;
  EXPECT_EQ(listed(cache), 1);
  put(cache, t, n);
  EXPECT_EQ(n.destroyed.load(), 1);
}

// Threads take and give back tables of a few keys at once: a thread that
// holds a key gets that table again, with the right key, and the list ends
// empty with every build destroyed exactly once (ThreadSanitizer checks the
// list's lock in the tsan preset).
TEST(SharedCache, ManyThreadsShareOneTablePerKey) {
  res::SharedCache<Table> cache;
  Counts n;
  constexpr int kKeys = 3;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const int key = (t + i) % kKeys;
        const Table* a = get(cache, key, n);
        const Table* b = get(cache, key, n);
        if (a == nullptr || a != b || a->key != key) {
          wrong.fetch_add(1);
        }
        put(cache, b, n);
        put(cache, a, n);
      }
    });
  }
  for (std::thread& th : threads) {
    th.join();
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(listed(cache), 0);
  EXPECT_EQ(n.destroyed.load(), n.built.load());
  EXPECT_GE(n.built.load(), kKeys);
}

}  // namespace
