// SPDX-License-Identifier: MIT
// Every instruction-set form of the integer-ratio kernels gives exactly the
// values of the scalar reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/res_cpu.h"
#include "mulo_res_ratio.h"
#include "ratio/ratio_coefs.h"
#include "ratio/ratio_state.h"
#include "support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;

// Runs blocks through a converter of the given form; `offset` shifts input and
// output by a number of int16 values to test unaligned buffers.
Samples run(res::KernelForm form, int mode, int ch, const Samples& in,
            const std::vector<int>& blocks, int offset) {
  res_test::KernelFormGuard guard(form);
  Resampler2xState* s = RES_resampler2x_create(8000, 8000, mode, ch);
  EXPECT_EQ(s->kernel_form, form);
  Samples inbuf(2048 * 2 + 8), outbuf(12288 * 2 + 8), result;
  size_t pos = 0;
  for (int n : blocks) {
    std::copy(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos) + n * ch,
              inbuf.begin() + offset);
    const int32_t r = RES_resampler2x_process(s, inbuf.data() + offset, n, outbuf.data() + offset);
    result.insert(result.end(), outbuf.begin() + offset, outbuf.begin() + offset + r * ch);
    result.push_back(static_cast<int16_t>(r));
    pos += static_cast<size_t>(n * ch);
  }
  RES_resampler2x_free(s);
  return result;
}

TEST(RatioForms, EqualTheScalarReference) {
  const std::vector<res::KernelForm> forms = res_test::simd_forms();
  ASSERT_FALSE(forms.empty()) << "no SIMD form in this build";
  // Every length class modulo 8 (and the decimation factors), the extremes,
  // empty blocks, whole and one-past tiles of the vector loops (16 and 32
  // frames; the 6:1 loops: 16 mono outputs, 8 and 4 stereo frames) and of
  // the stereo chunks (480 and 512 frames).
  const std::vector<int> lengths = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  11,  12,  13,   15,   16,   17, 23, 24, 25,  0,   31,
      33, 47, 48, 49, 95, 96, 97, 54, 72, 102, 255, 2047, 2048, 1000, 6,  32, 64, 480, 512, 513};
  for (int mode = RES_RATIO_1X2; mode <= RES_RATIO_6X1; ++mode) {
    for (int ch : {1, 2}) {
      const int factor = mode <= 2 ? 2 : mode <= 4 ? 4 : 6;
      std::vector<int> blocks;
      for (int n : lengths) {
        // Stereo decimators take only whole output periods.
        blocks.push_back((mode % 2 == 0 && ch == 2) ? n - n % factor : n);
      }
      int total = 0;
      for (int n : blocks) {
        total += n;
      }
      for (int kind = 0; kind < 3; ++kind) {
        const Samples in = res_test::form_test_input(kind, static_cast<size_t>(total * ch),
                                                     static_cast<uint32_t>(mode * 10 + ch), 7);
        const Samples ref = run(res::kFormScalar, mode, ch, in, blocks, 0);
        for (res::KernelForm f : forms) {
          for (int offset : {0, 1, 3}) {
            EXPECT_EQ(run(f, mode, ch, in, blocks, offset), ref)
                << res::form_name(f) << " mode " << mode << " channels " << ch << " input " << kind
                << " offset " << offset;
          }
        }
      }
    }
  }
}

// Input whose windows meet every coefficient row with full-scale samples of
// the row's signs (and of the opposite signs), at every alignment of the
// decimation grid: the sums reach the largest magnitudes the tables allow,
// where rounding and saturating narrowing must still match the scalar form.
template <int Mode>
Samples extreme_input(int ch) {
  using G = res::RatioGeom<Mode>;
  constexpr int rows = G::up ? G::factor : 1;
  constexpr int n = G::stored_taps;
  constexpr int shifts = G::up ? 1 : G::factor;
  Samples v;
  for (int k = 0; k < rows; ++k) {
    for (int s = 0; s < shifts; ++s) {
      for (int sign : {1, -1}) {
        // Segments of whole grid periods, the pattern s frames into each.
        for (int z = 0; z < (n + shifts) / shifts * shifts; ++z) {
          const int j = z - s;
          const int16_t h = j >= 0 && j < n ? G::coef[k * n + j] : 0;
          const int want = h == 0 ? 0 : ((h > 0) == (sign > 0) ? 1 : -1);
          const int16_t x = want > 0 ? int16_t{32767} : want < 0 ? int16_t{-32768} : int16_t{0};
          v.push_back(x);
          if (ch == 2) {
            v.push_back(static_cast<int16_t>(-1 - x));  // the other extreme on the right
          }
        }
      }
    }
  }
  // Whole output periods for the stereo decimators, and a few blocks' worth.
  Samples out;
  while (out.size() < static_cast<size_t>(3000 * ch)) {
    out.insert(out.end(), v.begin(), v.end());
  }
  const size_t frames = out.size() / static_cast<size_t>(ch);
  out.resize((frames - frames % 12) * static_cast<size_t>(ch));
  return out;
}

template <int Mode>
void check_extremes() {
  for (int ch : {1, 2}) {
    const Samples in = extreme_input<Mode>(ch);
    const int frames = static_cast<int>(in.size()) / ch;
    // Whole periods of every factor (stereo decimators take no other blocks).
    const std::vector<int> blocks = {2040, frames - 2040};
    const Samples ref = run(res::kFormScalar, Mode, ch, in, blocks, 0);
    // The input does drive the reference into saturation both ways.
    EXPECT_NE(std::find(ref.begin(), ref.end(), int16_t{32767}), ref.end())
        << "mode " << Mode << " channels " << ch;
    EXPECT_NE(std::find(ref.begin(), ref.end(), int16_t{-32768}), ref.end())
        << "mode " << Mode << " channels " << ch;
    for (res::KernelForm f : res_test::simd_forms()) {
      EXPECT_EQ(run(f, Mode, ch, in, blocks, 1), ref)
          << res::form_name(f) << " mode " << Mode << " channels " << ch;
    }
  }
}

TEST(RatioForms, ExtremeSumsEqualTheScalarReference) {
  check_extremes<RES_RATIO_1X2>();
  check_extremes<RES_RATIO_2X1>();
  check_extremes<RES_RATIO_1X4>();
  check_extremes<RES_RATIO_4X1>();
  check_extremes<RES_RATIO_1X6>();
  check_extremes<RES_RATIO_6X1>();
}

TEST(RatioForms, ConvertersTakeTheBestFormOfTheTarget) {
  Resampler2xState* s = RES_resampler2x_create(8000, 16000, RES_RATIO_1X2, 1);
#if defined(__arm__) || defined(__aarch64__)
  // The ARM builds (ARMv7-A and A64) must run the NEON kernels.
  EXPECT_EQ(s->kernel_form, res::kFormNeon);
#elif defined(__x86_64__)
  EXPECT_EQ(s->kernel_form, res::form_available(res::kFormAvx2) ? res::kFormAvx2 : res::kFormSse2);
#endif
  RES_resampler2x_free(s);
}

}  // namespace
