// SPDX-License-Identifier: MIT
// The engine interface: the leading part every converter record shares and
// the table of operations an engine gives the public layer.
//
// A converter record of any engine starts with the fields of ResRecordHead at
// their places: the rates, the mode word, channels, use_linear, engine_kind
// and linear_src that the public layer and RES_new_resampler_get_max_output_num
// read, then kernel_form and `ops`, a pointer to the engine's constant
// operations table, set at create. The public functions and the host module
// reach every engine through that table only. Around the shared fields the
// head keeps the engine's own span as opaque room of a fixed size.
//
// The polyphase and integer-ratio records spell the head's fields (their
// fixed layout): the polyphase record lays its own over the lead and the
// room, the integer-ratio record keeps both zero. The high-quality record
// embeds the head and puts its own fields after it, as a new engine does.
#ifndef MULO_RES_CORE_ENGINE_H
#define MULO_RES_CORE_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mulo_res.h"

// The linear-interpolation converter (mulo_res_linear.h) a record may wrap.
struct LinearSrcState;

namespace res {

// engine_kind of the integer-ratio and polyphase records (the fixed fields
// existing callers read); the public layer dispatches on `ops` only.
constexpr int32_t kEngineRatio = 1;
constexpr int32_t kEnginePolyphase = 0;

struct ResEngineOps {
  // Converts one block of in_frames interleaved frames (at most 2048); the
  // result is the number of output frames or a RES_ERR_* code.
  int32_t (*process)(void* state, const int16_t* in, int32_t in_frames, int16_t* out);
  // Largest number of output frames one process call of in_frames writes, or a code.
  int32_t (*max_output)(const void* state, int32_t in_frames);
  // Fewest input frames (a length process accepts) whose conversion from the
  // present state yields at least out_frames frames, or a code.
  int32_t (*min_input)(const void* state, uint32_t out_frames);
  // Back to the state right after create: 0 or a code.
  int32_t (*reset)(void* state);
  // Fills every field of *info but struct_size (route may stay empty: the
  // public layer then names the route row that made the converter): 0 or a code.
  int32_t (*describe)(const void* state, ZirResamplerInfo* info);
  void (*free)(void* state);
  // Optional (nullptr: the engine has no adjustable ratio). Sets the ratio
  // adjustment in parts per billion, already checked against the range: 0
  // or a code, and nothing changes on a code.
  int32_t (*set_ratio_adjust)(void* state, int32_t ppb);
  // True: every call of this engine runs under the process-wide mutex (the
  // default converters, which never run at the same time). False: the engine
  // keeps its shared tables under a lock of its own and serialises the calls
  // on one converter itself, so its converters run in parallel.
  bool process_wide_lock;
};

// The engine's own span of the fixed layout between channels and use_linear:
// five 32-bit words, eight pointers and one 32-bit word (the polyphase
// record's taps .. wide_out), the pointers at their natural alignment.
constexpr std::size_t kEngineRoomBytes =
    (5 * sizeof(int32_t) + alignof(void*) - 1) / alignof(void*) * alignof(void*) +
    8 * sizeof(void*) + sizeof(int32_t);
// The engine's own 32-bit words before the rates (polyphase: L and M).
constexpr std::size_t kEngineLeadWords = 2;

// The leading part of every converter record: the fields the public layer
// reads at their fixed places, and the engine's own span as opaque room. A
// record either embeds this head as its first member or spells the same
// fields at the same places (checked with RES_HEAD_PLACE) and lays its own
// fields over the room (checked against RES_ROOM_BEGIN / RES_ROOM_END).
struct ResRecordHead {
  int32_t lead[kEngineLeadWords];  // the engine's own; zero where it has none
  int32_t in_rate;
  int32_t out_rate;
  int32_t mode;  // the integer-ratio engine's RatioMode; 0 elsewhere
  int32_t channels;
  // The engine's own; zero where it has none.
  alignas(void*) unsigned char room[kEngineRoomBytes];
  int32_t use_linear;   // nonzero: the record only wraps linear_src
  int32_t engine_kind;  // 1: integer-ratio record
  // The wrapped linear converter while use_linear is set (the output bound
  // of any record hands on to it), else nullptr.
  LinearSrcState* linear_src;
  int32_t kernel_form;  // res::KernelForm chosen at create
  const ResEngineOps* ops;
};

// The header fields of any converter record, read by their places. The bytes
// are copied rather than read through another record's type, which keeps the
// access valid whichever record the pointer holds.
struct SharedHeader {
  int32_t in_rate;
  int32_t out_rate;
  int32_t channels;
  int32_t use_linear;
  int32_t engine_kind;
};

template <typename T>
inline T read_head_field(const void* state, std::size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(state) + offset, sizeof v);
  return v;
}

inline SharedHeader read_header(const void* state) {
  return SharedHeader{read_head_field<int32_t>(state, offsetof(ResRecordHead, in_rate)),
                      read_head_field<int32_t>(state, offsetof(ResRecordHead, out_rate)),
                      read_head_field<int32_t>(state, offsetof(ResRecordHead, channels)),
                      read_head_field<int32_t>(state, offsetof(ResRecordHead, use_linear)),
                      read_head_field<int32_t>(state, offsetof(ResRecordHead, engine_kind))};
}

// The operations table a record carries (every engine's create sets it).
inline const ResEngineOps* record_ops(const void* state) {
  return read_head_field<const ResEngineOps*>(state, offsetof(ResRecordHead, ops));
}

// The wrapped linear converter of a record whose use_linear is set.
inline LinearSrcState* record_linear_src(const void* state) {
  return read_head_field<LinearSrcState*>(state, offsetof(ResRecordHead, linear_src));
}

// Checks that a record of type R keeps field `f` at the head's place `h`.
#define RES_HEAD_PLACE(R, f, h) \
  static_assert(offsetof(R, f) == offsetof(::res::ResRecordHead, h), #R "::" #f " misplaced")
// Where the room of a record that spells the head's fields begins and ends.
#define RES_ROOM_BEGIN offsetof(::res::ResRecordHead, room)
#define RES_ROOM_END (offsetof(::res::ResRecordHead, room) + ::res::kEngineRoomBytes)

}  // namespace res

#endif
