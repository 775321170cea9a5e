// SPDX-License-Identifier: MIT
// The VQE host module: descriptor, init / frame_process / deinit, the
// mode-code entry res_create and the thin exported wrappers. Everything ends
// in the internal functions of the public layer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "api/res_api_internal.h"
#include "core/res_diag.h"
#include "mulo_res.h"
#include "mulo_res_vqe.h"
#include "ratio/ratio_rules.h"

// The host reads the records by their places on the 32-bit target: the
// entries right behind the 28-byte name, len the fifth word of a frame record.
static_assert(offsetof(AudioWorkHandle, name) == 0, "descriptor name first");
static_assert(offsetof(VqeFrame, data) == 0, "frame data pointer first");
static_assert(offsetof(ResAttr, channels) == 2 * sizeof(int32_t), "channels the third word");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(AudioWorkHandle, init) == 28, "entries follow the name");
static_assert(sizeof(AudioWorkHandle) == 28 + 4 * sizeof(void*), "four entries");
static_assert(offsetof(VqeFrame, len) == 4 * sizeof(uint32_t), "len the fifth word");
#endif

namespace res {
namespace {

constexpr int32_t kOutRateLow = 8000;  // below: a mode code or refused
constexpr int32_t kChunkMax = RES_MAX_BLOCK_FRAMES;

// One mode code: the input rates it accepts and how the output rate follows
// (its refusal message is msg::kModeInRate of the same index).
struct ModeCode {
  int32_t in_rates[6];
  int32_t in_rate_count;
  int32_t mul;  // output rate = in_rate * mul / div
  int32_t div;
};

// Indexed by mode code - 1.
constexpr ModeCode kModeCodes[6] = {
    {{8000, 11025, 12000, 16000, 22050, 24000}, 6, 2, 1},
    {{16000, 22050, 24000, 32000, 44100, 48000}, 6, 1, 2},
    {{8000, 11025, 12000}, 3, 4, 1},
    {{32000, 44100, 48000}, 3, 1, 4},
    {{8000}, 1, 6, 1},
    {{48000}, 1, 1, 6},
};

bool is_mode_code(int32_t v) { return v >= RES_MODE_1X2 && v <= RES_MODE_6X1; }

// The output rate a mode code stands for with this input rate, or 0 when the
// code does not accept the input rate.
int32_t mode_out_rate(int32_t code, int32_t in_rate) {
  const ModeCode& m = kModeCodes[code - 1];
  for (int32_t i = 0; i < m.in_rate_count; ++i) {
    if (m.in_rates[i] == in_rate) {
      return in_rate * m.mul / m.div;
    }
  }
  return 0;
}

// Every refusal of res_create ends with this line.
void refusal_tail() { diag(msg::kRefusalTail, 0); }

// Largest piece for frame_process: with D = in_rate / out_rate a whole
// number, the largest multiple of D not above 2048, so that every piece but
// the last divides evenly for a falling ratio; 2048 otherwise.
int32_t chunk_for(int32_t in_rate, int32_t out_rate) {
  if (in_rate > 0 && out_rate > 0 && in_rate % out_rate == 0) {
    const int32_t d = in_rate / out_rate;
    return kChunkMax / d * d;
  }
  return kChunkMax;
}

}  // namespace
}  // namespace res

extern "C" {

ResamplerHandle res_create(int32_t in_rate, int32_t out_rate, int32_t channels) {
  if (!res::is_mode_code(out_rate) && !res::is_accepted_out_rate(out_rate)) {
    if (out_rate < res::kOutRateLow) {
      res::diag(res::msg::kOutRateLow, out_rate);
    } else {
      res::diag(res::msg::kOutRate, out_rate);
    }
    res::refusal_tail();
    return nullptr;
  }
  if (channels != 1 && channels != 2) {
    res::diag(res::msg::kChannels);
    res::refusal_tail();
    return nullptr;
  }
  if (!res::is_accepted_in_rate(in_rate)) {
    res::diag(res::msg::kInRate, in_rate);
    res::refusal_tail();
    return nullptr;
  }
  if (out_rate >= res::kOutRateLow) {
    return zir_resample_create(in_rate, out_rate, channels);
  }
  const int32_t derived = res::mode_out_rate(out_rate, in_rate);
  if (derived == 0) {
    res::diag(res::msg::kModeInRate[out_rate - 1], in_rate, out_rate);
    res::refusal_tail();
    return nullptr;
  }
  return zir_resample_create(in_rate, derived, channels);
}

int32_t zir_resampler_init(ResVqeCtx** ctx_out, int32_t in_rate, const ResAttr* attr) {
  if (ctx_out == nullptr || attr == nullptr) {
    return -1;
  }
  auto* ctx = static_cast<ResVqeCtx*>(std::calloc(1, sizeof(ResVqeCtx)));
  if (ctx == nullptr) {
    return -1;
  }
  ResamplerHandle handle = res_create(in_rate, attr->out_rate_or_mode, attr->channels);
  if (handle == nullptr) {
    *ctx_out = nullptr;
    std::free(ctx);
    return -1;
  }
  // res_create has accepted the arguments, so a mode code stands for a valid
  // output rate here; the chunk is taken from that rate.
  const int32_t r = attr->out_rate_or_mode;
  const int32_t out_rate = res::is_mode_code(r) ? res::mode_out_rate(r, in_rate) : r;
  ctx->handle = handle;
  ctx->chunk = res::chunk_for(in_rate, out_rate);
  ctx->channels = attr->channels;
  *ctx_out = ctx;
  return 0;
}

int32_t zir_resampler_frame_process(ResVqeCtx* ctx, const VqeFrame* in_frame,
                                    const VqeFrame* out_frame) {
  if (ctx == nullptr || in_frame == nullptr || out_frame == nullptr || ctx->handle == nullptr ||
      in_frame->data == nullptr || out_frame->data == nullptr) {
    return 0;
  }
  const uint32_t chunk = static_cast<uint32_t>(ctx->chunk);
  if (chunk < 1 || chunk > static_cast<uint32_t>(res::kChunkMax)) {
    return 0;  // not a context made by init
  }
  // Pieces count frames: values on one channel, pairs of values on two. A
  // partial last frame is left alone, so nothing beyond the frames is read.
  // The channel count comes from init: a converter that only wraps a linear
  // converter does not keep it in the shared record head.
  const std::size_t channels = ctx->channels == 2 ? 2u : 1u;
  uint32_t remaining = in_frame->len / static_cast<uint32_t>(sizeof(int16_t) * channels);
  const int16_t* in = in_frame->data;
  int16_t* out = out_frame->data;
  int64_t total = 0;
  while (remaining > 0) {
    const uint32_t piece = remaining > chunk ? chunk : remaining;
    const int32_t n = zir_resample_process(ctx->handle, in, piece, out);
    // An error code writes nothing: it neither counts nor moves the output.
    if (n > 0) {
      total += n;
      out += static_cast<std::size_t>(n) * channels;
    }
    in += static_cast<std::size_t>(piece) * channels;
    remaining -= piece;
  }
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int32_t zir_resampler_deinit(ResVqeCtx* ctx) {
  if (ctx == nullptr) {
    return 0;
  }
  // Without the mutex: the host calls deinit while nothing else runs.
  zir_resampler_free(ctx->handle);
  std::free(ctx);
  return 0;
}

const AudioWorkHandle g_audio_res_work_handle = {
    "RES", zir_resampler_init, zir_resampler_frame_process, zir_resampler_deinit, nullptr};

const AudioWorkHandle* zir_vqe_resample_get_handle(void) { return &g_audio_res_work_handle; }

// The second exported name of the same function.
const AudioWorkHandle* ZIR_VQE_RESAMPLE_GetHandle(void)
    __attribute__((alias("zir_vqe_resample_get_handle")));

// The per-mode process names: the converter knows its mode, so each converts
// as zir_resample_process does.
#define MULO_RES_VQE_PROCESS_NAME(name)                                                      \
  int32_t name(ResamplerHandle handle, const int16_t* in, uint32_t in_samps, int16_t* out) { \
    return zir_resample_process(handle, in, in_samps, out);                                  \
  }
MULO_RES_VQE_PROCESS_NAME(resampler_mono1x2_process)
MULO_RES_VQE_PROCESS_NAME(resampler_mono2x1_process)
MULO_RES_VQE_PROCESS_NAME(resampler_mono1x4_process)
MULO_RES_VQE_PROCESS_NAME(resampler_mono4x1_process)
MULO_RES_VQE_PROCESS_NAME(resampler_mono1x6_process)
MULO_RES_VQE_PROCESS_NAME(resampler_mono6x1_process)
MULO_RES_VQE_PROCESS_NAME(resampler_frame_process)
#undef MULO_RES_VQE_PROCESS_NAME

int32_t resampler_get_max_output_num(ResamplerHandle handle, uint32_t in_samps) {
  return zir_resample_get_max_output_num(handle, in_samps);
}

void resampler_free(ResamplerHandle handle) {
  if (handle == nullptr) {
    return;
  }
  zir_resampler_free(handle);
}

void resample_flush(ResamplerHandle) {}

}  // extern "C"
