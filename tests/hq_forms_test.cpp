// SPDX-License-Identifier: MIT
// Every instruction-set form of the high-quality engine gives exactly the
// values of the scalar reference: one- and two-part rows, short and long
// rows, 1 to 8 channels, random, full-scale and extreme input, unaligned
// buffers and every class of block length.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "core/res_cpu.h"
#include "hq/hq_engine.h"
#include "support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;

// The stream of the converter of in_rate -> out_rate at quality q in the
// form, through `table` instead of its shared table when one is given (of
// the same ratio and quality), from row `phase` of its first frame.
Samples run(res::KernelForm form, int32_t in_rate, int32_t out_rate, int32_t ch, int32_t q,
            const Samples& in, const std::vector<int>& blocks, int offset,
            const res::HqTable* table = nullptr, int32_t phase = 0) {
  res_test::KernelFormGuard guard(form);
  res::HqStatus st;
  res::HqConverter* s = res::hq_create(in_rate, out_rate, ch, q, &st);
  EXPECT_NE(s, nullptr);
  if (s == nullptr) {
    return {};
  }
  EXPECT_EQ(s->head.kernel_form, form);
  const res::HqTable* shared = s->table;
  if (table != nullptr) {
    EXPECT_EQ(table->taps, shared->taps);
    EXPECT_EQ(table->up, shared->up);
    s->table = table;
  }
  s->pos_frac = static_cast<uint64_t>(phase) << 32;
  Samples inbuf(2048 * 8 + 8), outbuf(2048 * 8 * 25 + 8), result;
  size_t pos = 0;
  for (int n : blocks) {
    std::copy(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos) + n * ch,
              inbuf.begin() + offset);
    const int32_t r = res::hq_process(s, inbuf.data() + offset, n, outbuf.data() + offset);
    result.insert(result.end(), outbuf.begin() + offset, outbuf.begin() + offset + r * ch);
    result.push_back(static_cast<int16_t>(r));
    pos += static_cast<size_t>(n) * ch;
  }
  s->table = shared;
  res::hq_free(s);
  return result;
}

TEST(HqForms, EqualTheScalarReference) {
  const std::vector<res::KernelForm> forms = res_test::simd_forms();
  ASSERT_FALSE(forms.empty()) << "no SIMD form in this build";
  struct Pair {
    int32_t in, out, q;
  } pairs[] = {
      {16000, 48000, res::kHqHigh},    // 64 taps, two parts
      {44100, 48000, res::kHqMedium},  // 24 taps, one part (AVX2 tail of eight)
      {48000, 16000, res::kHqMedium},  // 72 taps, two parts
      {96000, 48000, res::kHqHigh},    // one row for every output, no tail of eight
      {44100, 16000, res::kHqHigh},    // 184 taps
      {192000, 8000, res::kHqHigh},    // 1536 taps, narrow low part
      {11025, 192000, res::kHqMedium},
      // Rows of a few blocks of eight, each walked with its length fixed:
      {48000, 44100, res::kHqMedium},  // 24 taps, one part (a last eight)
      {44100, 24000, res::kHqMedium},  // 32 taps, one part, the window steps
      {48000, 32000, res::kHqMedium},  // 24 taps, two parts
      {96000, 44100, res::kHqMedium},  // 40 taps, two parts
      {32000, 24000, res::kHqHigh},    // 56 taps, span ending mid-row
      {44100, 32000, res::kHqHigh},    // 64 taps, span in the middle
      {44100, 16000, res::kHqMedium},  // 48 taps, window and row both step
  };
  std::mt19937 gen(11);
  for (const Pair& p : pairs) {
    for (int ch : {1, 2, 3, 8}) {
      std::vector<int> blocks = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 2048, 2047, 5};
      std::uniform_int_distribution<int> len(0, 2048);
      for (int i = 0; i < 4; ++i) {
        blocks.push_back(len(gen));
      }
      int total = 0;
      for (int n : blocks) {
        total += n;
      }
      for (int kind = 0; kind < 3; ++kind) {
        const Samples in = res_test::form_test_input(kind, static_cast<size_t>(total) * ch,
                                                     static_cast<uint32_t>(p.out + ch), 7);
        const Samples ref = run(res::kFormScalar, p.in, p.out, ch, p.q, in, blocks, 0);
        for (res::KernelForm f : forms) {
          for (int offset : {0, 1, 3}) {
            EXPECT_EQ(run(f, p.in, p.out, ch, p.q, in, blocks, offset), ref)
                << res::form_name(f) << " " << p.in << "->" << p.out << " q " << p.q << " ch " << ch
                << " input " << kind << " offset " << offset;
          }
        }
      }
    }
  }
}

// The vector forms add the high part over [hi_first, hi_end) only. Tables
// whose high part is cut to a short span (zero outside it, so the scalar
// form's full sums give the same values): the low part over the whole row
// and the high part over the span must still line up with the windows,
// with the span at the start, in the middle, at the end, or empty.
TEST(HqForms, HighPartSpanIsSkippedExactly) {
  const std::vector<res::KernelForm> forms = res_test::simd_forms();
  ASSERT_FALSE(forms.empty()) << "no SIMD form in this build";
  struct Pair {
    int32_t in, out, q;
  } pairs[] = {
      {16000, 48000, res::kHqHigh},    // 64 taps, three rows a window
      {48000, 16000, res::kHqMedium},  // 72 taps, one row
      {44100, 48000, res::kHqHigh},    // many rows, windows seldom shared
      {44100, 16000, res::kHqHigh},    // 120 taps, longer than the fixed-row walks
  };
  const std::vector<int> blocks = {5, 2048, 1, 333, 1024};
  int total = 0;
  for (int n : blocks) {
    total += n;
  }
  for (const Pair& p : pairs) {
    const int32_t g = std::gcd(p.in, p.out);
    bool no_memory = false;
    res::HqTable* t = res::hq_table_build(p.out / g, p.in / g, p.q, &no_memory);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->parts, 2);
    const int32_t taps = t->taps;
    const int32_t mid = taps / 16 * 8;
    const struct {
      int32_t first, end;
    } spans[] = {{8, taps - 8}, {0, 8}, {taps - 8, taps}, {mid, mid + 8}, {0, 0}};
    std::vector<int16_t> rows(t->rows, t->rows + static_cast<size_t>(t->up) * t->row_stride);
    for (const auto& span : spans) {
      for (int32_t r = 0; r < t->up; ++r) {
        for (int32_t m = 0; m < taps; ++m) {
          const size_t at = static_cast<size_t>(r) * t->row_stride + m;
          t->rows[at] = m >= span.first && m < span.end ? rows[at] : 0;
        }
      }
      t->hi_first = span.first;
      t->hi_end = span.end;
      for (int ch : {1, 2, 3}) {
        const Samples in =
            res_test::form_test_input(0, static_cast<size_t>(total) * ch, 91u + ch, 7);
        const Samples ref = run(res::kFormScalar, p.in, p.out, ch, p.q, in, blocks, 0, t);
        for (res::KernelForm f : forms) {
          EXPECT_EQ(run(f, p.in, p.out, ch, p.q, in, blocks, 1, t), ref)
              << res::form_name(f) << " " << p.in << "->" << p.out << " span " << span.first << ".."
              << span.end << " ch " << ch;
        }
      }
    }
    res::hq_table_destroy(t);
  }
}

// The walks of the HIGH row shapes, one and two channels. Upsampling by two
// or more: the outputs that follow one newest frame share its window, kept
// while their rows go by (three, two, four, six, nine, twelve a frame, or two
// and three in turn at 5/2), from any phase a block leaves the converter in;
// from eight phases on the high part is one block shorter. Pairs closer than
// 2:1 on the same 48-tap rows, through a row of their own per output.
// Integer decimation: one row for every output, windows step_int frames
// apart, blocks that end inside a quad. Rows padded at the oldest end skip
// those taps in the low part: a table with values there (in its last row
// only) must sum them.
TEST(HqForms, HighRowShapesEqualTheScalarReference) {
  const std::vector<res::KernelForm> forms = res_test::simd_forms();
  ASSERT_FALSE(forms.empty()) << "no SIMD form in this build";
  const struct {
    int32_t in, out;
  } pairs[] = {{16000, 48000}, {16000, 32000}, {12000, 48000}, {8000, 48000},  {16000, 144000},
               {8000, 96000},  {8000, 20000},  {22050, 48000}, {44100, 48000}, {48000, 44100},
               {96000, 48000}, {48000, 16000}, {48000, 8000}};
  const std::vector<int> blocks = {1, 2, 5, 2048, 7, 333, 1, 1024};
  int total = 0;
  for (int n : blocks) {
    total += n;
  }
  for (const auto& p : pairs) {
    const int32_t g = std::gcd(p.in, p.out);
    bool no_memory = false;
    res::HqTable* t = res::hq_table_build(p.out / g, p.in / g, res::kHqHigh, &no_memory);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->parts, 2);
    for (bool head : {false, true}) {
      if (head) {
        int16_t* lo = t->rows + static_cast<size_t>(t->up - 1) * t->row_stride + t->taps;
        const int16_t values[4] = {5, -7, 3, 1};
        std::copy(values, values + 4, lo);
      }
      for (int ch : {1, 2}) {
        for (int kind = 0; kind < 3; ++kind) {
          const Samples in = res_test::form_test_input(kind, static_cast<size_t>(total) * ch,
                                                       static_cast<uint32_t>(p.out + ch), 7);
          const Samples ref =
              run(res::kFormScalar, p.in, p.out, ch, res::kHqHigh, in, blocks, 0, t);
          for (res::KernelForm f : forms) {
            EXPECT_EQ(run(f, p.in, p.out, ch, res::kHqHigh, in, blocks, 1, t), ref)
                << res::form_name(f) << " " << p.in << "->" << p.out << " head " << head << " ch "
                << ch << " input " << kind;
          }
        }
      }
    }
    res::hq_table_destroy(t);
  }
}

// A converter whose adjusted ratio came back to nominal goes on with the
// nominal walk from whatever row its position reached: the upsampling walks,
// which keep a frame's window while its rows go by, then start inside a
// frame (with all but one or only one of its rows left).
TEST(HqForms, HighUpsamplingResumesInsideAFrame) {
  const std::vector<res::KernelForm> forms = res_test::simd_forms();
  ASSERT_FALSE(forms.empty()) << "no SIMD form in this build";
  const struct {
    int32_t in, out;
  } pairs[] = {{16000, 48000}, {12000, 48000}, {8000, 48000}, {16000, 144000}, {8000, 20000}};
  const std::vector<int> blocks = {3, 2048, 1, 333};
  int total = 0;
  for (int n : blocks) {
    total += n;
  }
  for (const auto& p : pairs) {
    const int32_t up = p.out / std::gcd(p.in, p.out);
    for (int32_t phase : {1, up - 1}) {
      for (int ch : {1, 2}) {
        const Samples in =
            res_test::form_test_input(0, static_cast<size_t>(total) * ch, 17u + ch, 7);
        const Samples ref =
            run(res::kFormScalar, p.in, p.out, ch, res::kHqHigh, in, blocks, 0, nullptr, phase);
        for (res::KernelForm f : forms) {
          EXPECT_EQ(run(f, p.in, p.out, ch, res::kHqHigh, in, blocks, 1, nullptr, phase), ref)
              << res::form_name(f) << " " << p.in << "->" << p.out << " phase " << phase << " ch "
              << ch;
        }
      }
    }
  }
}

TEST(HqForms, ConvertersTakeTheBestFormOfTheTarget) {
  res::HqStatus st;
  res::HqConverter* s = res::hq_create(44100, 48000, 2, res::kHqHigh, &st);
  ASSERT_NE(s, nullptr);
#if defined(__arm__)
  EXPECT_EQ(s->head.kernel_form, res::kFormNeon);
#elif defined(__x86_64__)
  EXPECT_EQ(s->head.kernel_form,
            res::form_available(res::kFormAvx2) ? res::kFormAvx2 : res::kFormSse2);
#endif
  res::hq_free(s);
}

}  // namespace
