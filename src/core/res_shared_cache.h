// SPDX-License-Identifier: MIT
// A process-wide list of shared, reference-counted tables of one kind (the
// polyphase schedules, the high-quality rows, their fine rows), found by key,
// built by the first converter that needs one and freed by the last.
//
// The list has a mutex of its own, held only while a table is found, built
// or released, i.e. while a converter is made or freed, never while one
// converts: converters that run in parallel share tables safely, and a
// caller that holds the library's process-wide mutex may take it inside
// (the other order never happens).
//
// T carries two members the list alone touches under its mutex:
//   int32_t refs;  T* next;
// Everything else of a table is written by its build before it is listed
// and only read afterwards.
#ifndef MULO_RES_CORE_SHARED_CACHE_H
#define MULO_RES_CORE_SHARED_CACHE_H

#include <pthread.h>

#include <cstdint>

namespace res {

template <typename T>
class SharedCache {
 public:
  constexpr SharedCache() = default;
  SharedCache(const SharedCache&) = delete;
  SharedCache& operator=(const SharedCache&) = delete;

  // The first listed table for which matches(const T&) holds, with one more
  // reference; otherwise build() (returning T* or nullptr) makes one, which
  // is listed with one reference. nullptr when build fails.
  template <typename Match, typename Build>
  const T* acquire(Match matches, Build build) {
    Lock lock(&mutex_);
    for (T* t = head_; t != nullptr; t = t->next) {
      if (matches(static_cast<const T&>(*t))) {
        ++t->refs;
        return t;
      }
    }
    T* t = build();
    if (t == nullptr) {
      return nullptr;
    }
    t->refs = 1;
    t->next = head_;
    head_ = t;
    return t;
  }

  // Gives back one reference of a listed table; the last one unlists it and
  // calls destroy(T*). nullptr and tables not listed are ignored.
  template <typename Destroy>
  void release(const T* table, Destroy destroy) {
    if (table == nullptr) {
      return;
    }
    T* gone = nullptr;
    {
      Lock lock(&mutex_);
      for (T** link = &head_; *link != nullptr; link = &(*link)->next) {
        if (*link == table) {
          T* t = *link;
          if (--t->refs == 0) {
            *link = t->next;
            gone = t;
          }
          break;
        }
      }
    }
    // Unlisted, so nobody else reaches it: freed outside the lock.
    if (gone != nullptr) {
      destroy(gone);
    }
  }

  // Calls visit(const T&) for every listed table, under the lock (tests).
  template <typename Visit>
  void for_each(Visit visit) {
    Lock lock(&mutex_);
    for (const T* t = head_; t != nullptr; t = t->next) {
      visit(*t);
    }
  }

 private:
  class Lock {
   public:
    explicit Lock(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
    ~Lock() { pthread_mutex_unlock(m_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pthread_mutex_t* m_;
  };

  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  T* head_ = nullptr;
};

}  // namespace res

#endif
