// SPDX-License-Identifier: MIT
// The registry of each engine's block sets, one per kernel form.
//
// An engine gathers the functions one form gives it in a set type of its own
// (Set). Its header declares the set of every listed form once with
// MULO_RES_DECLARE_FORM_SETS(Set); the unit of each form defines its set with
// MULO_RES_REGISTER_FORM_SET(Set, form, object). form_set<Set>(form) then
// finds the set of a form, or nullptr for a form whose units this build does
// not compile (cmake/isa.cmake): that unit is never named, so no stand-in is
// needed. pick_form_set<Set>(form) is the one choice every engine makes at
// create: the form's set, else the scalar set.
#ifndef MULO_RES_CORE_FORM_SETS_H
#define MULO_RES_CORE_FORM_SETS_H

#include <cstdint>
#include <utility>

#include "core/res_cpu.h"

namespace res {

#define MULO_RES_FORM_BUILT(arg, id, name, fact, check) (fact) != 0,
// Whether this build compiles the units of each form.
inline constexpr bool kFormBuilt[kFormCount] = {MULO_RES_KERNEL_FORMS(MULO_RES_FORM_BUILT, _)};
#undef MULO_RES_FORM_BUILT

// The set of type Set that form Form's unit registers. Only the explicit
// specialisations exist, one per form unit.
template <typename Set, int32_t Form>
const Set* registered_form_set();

#define MULO_RES_DECLARE_FORM_SET_ROW(Set, id, name, fact, check) \
  template <>                                                     \
  const Set* registered_form_set<Set, id>();
// Declares the set of every listed form for Set (at namespace res).
#define MULO_RES_DECLARE_FORM_SETS(Set) MULO_RES_KERNEL_FORMS(MULO_RES_DECLARE_FORM_SET_ROW, Set)

// Defines form `form`'s set of type Set as `object` (at namespace res, in the
// form's unit).
#define MULO_RES_REGISTER_FORM_SET(Set, form, object) \
  template <>                                         \
  const Set* registered_form_set<Set, form>() {       \
    return &(object);                                 \
  }

namespace form_sets_detail {

template <typename Set, int32_t Form>
const Set* built_set() {
  if constexpr (kFormBuilt[Form]) {
    return registered_form_set<Set, Form>();
  } else {
    return nullptr;
  }
}

template <typename Set, int32_t... Forms>
const Set* find_set(int32_t form, std::integer_sequence<int32_t, Forms...>) {
  const Set* found = nullptr;
  ((form == Forms ? (found = built_set<Set, Forms>(), 0) : 0), ...);
  return found;
}

}  // namespace form_sets_detail

// The set of `form`, or nullptr when the build lacks the form (or the value
// names none).
template <typename Set>
const Set* form_set(int32_t form) {
  return form_sets_detail::find_set<Set>(form, std::make_integer_sequence<int32_t, kFormCount>());
}

// The set a converter of `form` uses: that form's, falling back to the scalar set.
template <typename Set>
const Set& pick_form_set(int32_t form) {
  const Set* set = form_set<Set>(form);
  return set != nullptr ? *set : *registered_form_set<Set, kFormScalar>();
}

}  // namespace res

#endif
