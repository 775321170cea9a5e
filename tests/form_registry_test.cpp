// SPDX-License-Identifier: MIT
// The kernel-form registry: every form of the list resolves, for each
// engine's set type, to the set its unit registered when the build compiles
// the form and to none otherwise; a converter's pick falls back to the scalar
// set; the availability and the names follow the list.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "core/res_cpu.h"
#include "core/res_form_sets.h"
#include "hq/hq_engine.h"
#include "linear/linear_schedule.h"
#include "polyphase/poly_forms.h"
#include "ratio/ratio_engine.h"

namespace {

template <typename Set>
void expect_registry_of(const char* what) {
  SCOPED_TRACE(what);
  const Set* scalar = res::form_set<Set>(res::kFormScalar);
  ASSERT_NE(scalar, nullptr);
  std::set<const Set*> seen;
  for (int32_t f = res::kFormScalar; f < res::kFormCount; ++f) {
    SCOPED_TRACE(res::form_name(static_cast<res::KernelForm>(f)));
    const Set* set = res::form_set<Set>(f);
    EXPECT_EQ(set != nullptr, res::kFormBuilt[f]);
    if (set != nullptr) {
      // Each form unit registers a set of its own.
      EXPECT_TRUE(seen.insert(set).second);
    }
    EXPECT_EQ(&res::pick_form_set<Set>(f), set != nullptr ? set : scalar);
  }
  for (int32_t bad : {-1, static_cast<int32_t>(res::kFormCount), 1000}) {
    EXPECT_EQ(res::form_set<Set>(bad), nullptr) << bad;
    EXPECT_EQ(&res::pick_form_set<Set>(bad), scalar) << bad;
  }
}

TEST(FormRegistry, EveryEngineResolvesEveryFormOfTheList) {
  expect_registry_of<res::RatioBlockSet>("integer-ratio");
  expect_registry_of<res::Poly16BlockSet>("polyphase");
  expect_registry_of<res::HqBlockSet>("high-quality");
  expect_registry_of<res::linear::LinearFormSet>("linear");
}

TEST(FormRegistry, AvailabilityAndNamesFollowTheList) {
  EXPECT_TRUE(res::form_available(res::kFormScalar));
  std::set<std::string> names;
  for (int32_t f = res::kFormScalar; f < res::kFormCount; ++f) {
    const auto form = static_cast<res::KernelForm>(f);
    // A form the build lacks is never available, whatever the CPU offers.
    if (!res::kFormBuilt[f]) {
      EXPECT_FALSE(res::form_available(form)) << res::form_name(form);
    }
    EXPECT_TRUE(names.insert(res::form_name(form)).second) << res::form_name(form);
  }
  EXPECT_STREQ(res::form_name(res::kFormCount), "?");
  EXPECT_FALSE(res::form_available(res::kFormCount));
  // The automatic choice is an available form, and the last available one of the list.
  const res::KernelForm chosen = res::select_kernel_form();
  EXPECT_TRUE(res::form_available(chosen));
  for (int32_t f = chosen + 1; f < res::kFormCount; ++f) {
    EXPECT_FALSE(res::form_available(static_cast<res::KernelForm>(f)));
  }
}

}  // namespace
