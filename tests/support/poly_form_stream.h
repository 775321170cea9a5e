// SPDX-License-Identifier: MIT
// A 16-bit polyphase converter of one kernel form fed a stream of blocks,
// flushes and reconfigurations, recording everything a form could get wrong:
// the outputs, the count of every block and the state it leaves (phase,
// input position and both rows), so that two forms compare as a whole.
#ifndef MULO_RES_TESTS_POLY_FORM_STREAM_H
#define MULO_RES_TESTS_POLY_FORM_STREAM_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mulo_res_polyphase.h"
#include "polyphase/poly_record.h"
#include "support/test_support.h"

namespace poly_test {

// frames >= 0: a block of that many frames; otherwise a flush (rates 0) or a
// reconfiguration to in_rate -> out_rate.
struct StreamStep {
  int32_t frames;
  int32_t in_rate = 0;
  int32_t out_rate = 0;
};

inline StreamStep flush_step() { return {-1}; }
inline StreamStep config_step(int32_t in_rate, int32_t out_rate) { return {-1, in_rate, out_rate}; }

// Input and output are shifted by `offset` values to test unaligned buffers.
inline std::vector<int64_t> run_form_stream(int32_t form, int32_t in_rate, int32_t out_rate,
                                            int channels, const std::vector<int16_t>& in,
                                            const std::vector<StreamStep>& steps, int offset) {
  res_test::KernelFormGuard guard(form);
  NewResamplerState* s = RES_new_resampler_create(in_rate, out_rate, channels, 16, 0);
  std::vector<int64_t> result;
  if (s == nullptr || s->use_linear != 0 || s->kernel_form != form) {
    ADD_FAILURE() << in_rate << "->" << out_rate << " is not table-driven in form " << form;
    RES_new_resampler_free(s);
    return result;
  }
  std::vector<int16_t> inbuf(2 * 2048 + 8), outbuf(2 * 2048 * 6 + 16);
  std::size_t pos = 0;
  for (const StreamStep& step : steps) {
    if (step.frames < 0) {
      if (step.in_rate == 0) {
        RES_new_resample_flush(s);
      } else {
        EXPECT_EQ(RES_resample_config(s, step.in_rate, step.out_rate), 0);
      }
      continue;
    }
    const std::size_t values = static_cast<std::size_t>(step.frames * channels);
    if (pos + values > in.size()) {
      ADD_FAILURE() << "input too short for the steps";
      break;
    }
    std::copy(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + values),
              inbuf.begin() + offset);
    pos += values;
    const FrameParams params{step.frames, s->in_rate, s->out_rate, 1};
    const int32_t r =
        RES_new_resampler_process_frame(s, inbuf.data() + offset, outbuf.data() + offset, &params);
    EXPECT_GE(r, 0);
    result.insert(result.end(), outbuf.begin() + offset,
                  outbuf.begin() + offset + std::max(r, 0) * channels);
    result.insert(result.end(), {int64_t{r}, int64_t{s->phase}, int64_t{s->in_pos},
                                 static_cast<int64_t>(s->phase_row - s->filttab),
                                 static_cast<int64_t>(s->mirror_row - s->filttab)});
  }
  RES_new_resampler_free(s);
  return result;
}

// Values the steps read.
inline std::size_t stream_values(const std::vector<StreamStep>& steps, int channels) {
  std::size_t n = 0;
  for (const StreamStep& step : steps) {
    n += step.frames > 0 ? static_cast<std::size_t>(step.frames * channels) : 0;
  }
  return n;
}

// Every SIMD form gives the scalar form's stream, for the three kinds of
// form test input and with aligned and unaligned buffers.
inline void expect_forms_equal_scalar(int32_t in_rate, int32_t out_rate, int channels,
                                      const std::vector<StreamStep>& steps) {
  const std::vector<res::KernelForm> forms = res_test::simd_forms();
  ASSERT_FALSE(forms.empty()) << "no SIMD form in this build";
  for (int kind = 0; kind < 3; ++kind) {
    const std::vector<int16_t> in =
        res_test::form_test_input(kind, stream_values(steps, channels),
                                  static_cast<uint32_t>(in_rate + out_rate + channels), 7);
    const std::vector<int64_t> ref =
        run_form_stream(res::kFormScalar, in_rate, out_rate, channels, in, steps, 0);
    for (res::KernelForm f : forms) {
      for (int offset : {0, 1}) {
        EXPECT_EQ(run_form_stream(f, in_rate, out_rate, channels, in, steps, offset), ref)
            << res::form_name(f) << " " << in_rate << "->" << out_rate << " channels " << channels
            << " input " << kind << " offset " << offset;
      }
    }
  }
}

}  // namespace poly_test

#endif
