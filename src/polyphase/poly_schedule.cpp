// SPDX-License-Identifier: MIT
#include "polyphase/poly_schedule.h"

#include <cstdlib>
#include <new>

#include "core/res_shared_cache.h"
#include "polyphase/poly_state.h"
#include "polyphase/poly_walk.h"

namespace res {
namespace {

SharedCache<PolySchedule> g_schedules;  // one schedule per rate table and factors

// Largest period a schedule is built for (the built-in and external tables
// have at most 640 outputs a period).
constexpr int32_t kScheduleMaxUp = 4096;
// Rows start on this boundary, so that a vector form may load them aligned.
constexpr std::size_t kRowAlign = 64;

std::size_t round_up(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

// Everything in one block: the schedule, its rows, then its int32 arrays.
PolySchedule* build(const int16_t* filttab, const uint32_t* steps, int32_t up, int32_t down,
                    int32_t taps) {
  const std::size_t entries = static_cast<std::size_t>(up + kScheduleExtra);
  const std::size_t row_values = 2 * static_cast<std::size_t>(taps);
  const std::size_t head = round_up(sizeof(PolySchedule), kRowAlign);
  const std::size_t rows_bytes = round_up(entries * row_values * sizeof(int16_t), kRowAlign);
  const std::size_t offsets_bytes = entries * sizeof(std::ptrdiff_t);
  const std::size_t ints = 2 * static_cast<std::size_t>(up);
  const std::size_t bytes =
      round_up(head + rows_bytes + offsets_bytes + ints * sizeof(int32_t), kRowAlign);
  void* mem = std::aligned_alloc(kRowAlign, bytes);
  if (mem == nullptr) {
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(mem);
  auto* rows = reinterpret_cast<int16_t*>(block + head);
  auto* offset = reinterpret_cast<std::ptrdiff_t*>(block + head + rows_bytes);
  auto* const mirror = reinterpret_cast<int32_t*>(block + head + rows_bytes + offsets_bytes);
  int32_t* const output_of = mirror + up;
  // Output k of the period has phase (k * M) mod L; its future row is the
  // one the step out of the previous output's phase names, its first future
  // frame lies the advances of the outputs before it after the period start.
  int32_t phase = 0;
  int32_t advance = 0;
  int32_t prev_mirror = step_mirror_row(steps[(up - down % up) % up]);
  for (int32_t k = 0; k < up; ++k) {
    const int16_t* past = filttab + phase * taps;
    const int16_t* future = filttab + prev_mirror * taps;
    int16_t* row = rows + static_cast<std::size_t>(k) * row_values;
    for (int32_t j = 0; j < taps; ++j) {
      row[j] = past[taps - 1 - j];
      row[taps + j] = future[j];
    }
    offset[k] = advance;
    mirror[k] = prev_mirror;
    output_of[phase] = k;
    const uint32_t e = steps[phase];
    advance += step_advance_frames(e);
    prev_mirror = step_mirror_row(e);
    phase = (phase + down) % up;
  }
  if (advance != down) {
    std::free(mem);
    return nullptr;
  }
  // The entries of the next periods repeat the first ones, M frames on each.
  for (std::size_t i = static_cast<std::size_t>(up); i < entries; ++i) {
    const std::size_t k = i % static_cast<std::size_t>(up);
    const auto periods = static_cast<std::ptrdiff_t>(i / static_cast<std::size_t>(up));
    offset[i] = offset[k] + periods * down;
    for (std::size_t j = 0; j < row_values; ++j) {
      rows[i * row_values + j] = rows[k * row_values + j];
    }
  }
  return new (mem) PolySchedule{filttab, steps,  up,        down,  taps, rows,
                                offset,  mirror, output_of, bytes, 0,    nullptr};
}

void schedule_destroy(PolySchedule* sc) {
  sc->~PolySchedule();
  std::free(sc);
}

}  // namespace

const PolySchedule* poly_schedule_acquire(const NewResamplerState* s) {
  if (uses_wide_path(s) || s->steps_follow_rule == 0 || s->filttab == nullptr ||
      s->nextphasetab == nullptr || s->up_factor < 1 || s->up_factor > kScheduleMaxUp ||
      s->down_factor < 1 || (s->taps != 8 && s->taps != 16)) {
    return nullptr;
  }
  return g_schedules.acquire(
      [s](const PolySchedule& sc) {
        return sc.filttab == s->filttab && sc.steps == s->nextphasetab && sc.up == s->up_factor &&
               sc.down == s->down_factor && sc.taps == s->taps;
      },
      [s] { return build(s->filttab, s->nextphasetab, s->up_factor, s->down_factor, s->taps); });
}

void poly_schedule_release(const PolySchedule* sc) { g_schedules.release(sc, schedule_destroy); }

namespace testing {
int32_t poly_schedule_count() {
  int32_t n = 0;
  g_schedules.for_each([&n](const PolySchedule&) { ++n; });
  return n;
}
std::size_t poly_schedule_bytes() {
  std::size_t n = 0;
  g_schedules.for_each([&n](const PolySchedule& sc) { n += sc.bytes; });
  return n;
}
}  // namespace testing

}  // namespace res
