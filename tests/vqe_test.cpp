// SPDX-License-Identifier: MIT
// VQE host module: the descriptor, init / frame_process / deinit, res_create
// with its mode codes and messages, and the thin wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api/res_api_internal.h"
#include "mulo_res.h"
#include "mulo_res_vqe.h"
#include "polyphase/poly_ops.h"
#include "polyphase/poly_record.h"
#include "ratio/ratio_state.h"
#include "support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;

// The records keep the places the host reads on the 32-bit target.
static_assert(offsetof(VqeFrame, data) == 0);
// Of these records the tests pin only the offsets that do not depend on pointer size, so the
// checks hold on 64-bit builds too. In ResAttr one 4-byte word lies between the rate and the
// channel count, which the tests below fill with 0.
static_assert(offsetof(ResVqeCtx, handle) == 0);
static_assert(offsetof(ResAttr, out_rate_or_mode) == 0 && offsetof(ResAttr, channels) == 8);
// The size test comes first, so a build with 8-byte pointers passes whatever the offset is; the
// layout is enforced just where pointers take 4 bytes.
static_assert(sizeof(void*) != 4 || offsetof(VqeFrame, len) == 16, "len is the fifth word");
static_assert(sizeof(void*) != 4 || offsetof(AudioWorkHandle, init) == 28,
              "entries follow the 28-byte name");

// Second line of a refusal. Its text stays the same, with a literal 0, whichever argument was
// refused, so the tests append it to the specific first line.
const std::string kTail =
    "[Func]:res_create [Line]:184 [Info]:get_out_samper_rate fail outsamplerate(0)\n";

// Plain cast without a check: it is meaningful just for converters of the engine whose engine_kind
// is 1. For a polyphase converter read the common header instead, as
// OtherPairsMakeAPolyphaseConverter does.
const Resampler2xState* ratio_state(ResamplerHandle h) {
  return static_cast<const Resampler2xState*>(h);
}

// Counts the engine calls (each takes the process-wide mutex once).
std::atomic<int> g_engine_calls{0};
// Probe callback. Counting just the entering side makes one engine call count once.
void count_calls(bool entering) {
  if (entering) {
    g_engine_calls.fetch_add(1);
  }
}

// Counts engine calls during its lifetime. The constructor zeroes the shared counter, so build it
// after the setup and reference calls that must not be counted. Probe and counter are global: two
// live instances would disturb each other, and the first to end would remove the probe for both.
class CallCounter {
 public:
  CallCounter() {
    g_engine_calls = 0;
    res::testing::set_engine_probe(count_calls);
  }
  ~CallCounter() { res::testing::set_engine_probe(nullptr); }
  int calls() const { return g_engine_calls.load(); }
};

// The length is in bytes, not samples: 160 mono samples are 320. Output frames are built with
// length 0 throughout, since the tests size the buffer themselves and take the amount written from
// the return value.
VqeFrame frame_of(int16_t* data, uint32_t len_bytes) {
  VqeFrame f{};
  f.data = data;
  f.len = len_bytes;
  return f;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed init
// therefore still returns, and callers that go on to use the context should check it for null. The
// caller releases it with zir_resampler_deinit.
ResVqeCtx* init_ok(int32_t in_rate, int32_t out_rate_or_mode, int32_t channels) {
  ResAttr attr{out_rate_or_mode, 0, channels};
  ResVqeCtx* ctx = nullptr;
  EXPECT_EQ(zir_resampler_init(&ctx, in_rate, &attr), 0);
  return ctx;
}

// True when the polyphase engine can make converters in this build.
bool polyphase_available() {
  // 64000 to 8000 is a factor of 8, which no mode code stands for, so getting a converter here
  // depends on the polyphase engine.
  ResamplerHandle h = zir_resample_create(64000, 8000, 1);
  zir_resample_destroy(h);
  return h != nullptr;
}

// --- res_create -----------------------------------------------------------

TEST(ResCreate, EveryRefusalPrintsItsTwoLinesAndGivesNone) {
  // The rows show the order of the checks: output rate or code, channels, input rate, and last
  // whether the code accepts that input rate. For example {0, 6, 2} is reported by
  // check_attr_in_rate and never gets as far as the test for code 6.
  struct Case {
    int32_t in_rate, out_rate, channels;
    const char* first_line;
  } cases[] = {
      // out_rate: below 8000 and not a mode code, then 8000 or above but not a rate.
      {8000, 7, 1,
       "[Func]:check_attr_out_rate [Line]:39 [Info]: invalid input param out_rate(7)\n"},
      {8000, 0, 1,
       "[Func]:check_attr_out_rate [Line]:39 [Info]: invalid input param out_rate(0)\n"},
      {8000, -2, 2,
       "[Func]:check_attr_out_rate [Line]:39 [Info]: invalid input param out_rate(-2)\n"},
      {8000, 7999, 1,
       "[Func]:check_attr_out_rate [Line]:39 [Info]: invalid input param out_rate(7999)\n"},
      {8000, 9000, 1,
       "[Func]:check_attr_out_rate [Line]:34 [Info]: invalid input param out_rate(9000) \n"},
      {8000, 64000, 1,
       "[Func]:check_attr_out_rate [Line]:34 [Info]: invalid input param out_rate(64000) \n"},
      // channels
      {8000, 16000, 3, "[Func]:check_attr [Line]:66 [Info]: invalid input param \n"},
      {8000, 16000, 0, "[Func]:check_attr [Line]:66 [Info]: invalid input param \n"},
      {8000, 1, -1, "[Func]:check_attr [Line]:66 [Info]: invalid input param \n"},
      // in_rate
      {9000, 16000, 1,
       "[Func]:check_attr_in_rate [Line]:52 [Info]: invalid input param in_rate(9000) \n"},
      {0, 6, 2, "[Func]:check_attr_in_rate [Line]:52 [Info]: invalid input param in_rate(0) \n"},
      // The checks run in order; only the first refused argument is reported.
      {9000, 7, 3,
       "[Func]:check_attr_out_rate [Line]:39 [Info]: invalid input param out_rate(7)\n"},
      {9000, 9000, 3,
       "[Func]:check_attr_out_rate [Line]:34 [Info]: invalid input param out_rate(9000) \n"},
      {9000, 16000, 3, "[Func]:check_attr [Line]:66 [Info]: invalid input param \n"},
      // A mode code that does not accept the input rate (codes 1-4 without a
      // blank after "[Info]:", codes 5 and 6 with one).
      {64000, 1, 1,
       "[Func]:resample1x2_check_in_rate [Line]:81 [Info]:"
       "invalid input param in_rate(64000) out_rate(1)\n"},
      {48000, 1, 2,
       "[Func]:resample1x2_check_in_rate [Line]:81 [Info]:"
       "invalid input param in_rate(48000) out_rate(1)\n"},
      {8000, 2, 1,
       "[Func]:resample2x1_check_in_rate [Line]:102 [Info]:"
       "invalid input param in_rate(8000) out_rate(2)\n"},
      {16000, 3, 1,
       "[Func]:resample1x4_check_in_rate [Line]:91 [Info]:"
       "invalid input param in_rate(16000) out_rate(3)\n"},
      {24000, 4, 2,
       "[Func]:resample4x1_check_in_rate [Line]:112 [Info]:"
       "invalid input param in_rate(24000) out_rate(4)\n"},
      {16000, 5, 1,
       "[Func]:get_out_samper_rate [Line]:162 [Info]: invalid input param in_rate(16000) "
       "out_rate(5)\n"},
      {44100, 6, 1,
       "[Func]:get_out_samper_rate [Line]:155 [Info]: invalid input param in_rate(44100) "
       "out_rate(6)\n"},
  };
  for (const auto& c : cases) {
    // A new capture for each row keeps the messages of one refusal apart from the next, so the
    // comparison can demand the exact text with nothing before or after it.
    res_test::StderrCapture err;
    EXPECT_EQ(res_create(c.in_rate, c.out_rate, c.channels), nullptr);
    EXPECT_EQ(err.text(), std::string(c.first_line) + kTail)
        << c.in_rate << " " << c.out_rate << " " << c.channels;
  }
}

// Every mode code with every input rate: the accepted ones make the converter
// of the derived pair (same state and same output as that pair made
// directly), the others are refused.
TEST(ResCreate, ModeCodesMakeTheConverterOfTheDerivedPair) {
  // The pairs listed are the complete set accepted for a code; an input rate of in_rates that is
  // missing from a code's list must be refused.
  struct Code {
    int32_t code;
    std::vector<std::pair<int32_t, int32_t>> pairs;  // accepted in_rate -> output rate
  } codes[] = {
      {1,
       {{8000, 16000},
        {11025, 22050},
        {12000, 24000},
        {16000, 32000},
        {22050, 44100},
        {24000, 48000}}},
      {2,
       {{16000, 8000},
        {22050, 11025},
        {24000, 12000},
        {32000, 16000},
        {44100, 22050},
        {48000, 24000}}},
      {3, {{8000, 32000}, {11025, 44100}, {12000, 48000}}},
      {4, {{32000, 8000}, {44100, 11025}, {48000, 12000}}},
      {5, {{8000, 48000}}},
      {6, {{48000, 8000}}},
  };
  // 64000 is in the list although no code accepts it, so each code is also tried with a rate valid
  // for res_create but useless to it.
  const int32_t in_rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000};
  for (const Code& code : codes) {
    for (int32_t in_rate : in_rates) {
      const auto hit = std::find_if(code.pairs.begin(), code.pairs.end(),
                                    [&](const auto& p) { return p.first == in_rate; });
      for (int32_t ch : {1, 2}) {
        res_test::StderrCapture err;
        ResamplerHandle h = res_create(in_rate, code.code, ch);
        const std::string written = err.text();
        // Just the common second line is looked for here; the exact first lines are covered by
        // EveryRefusalPrintsItsTwoLinesAndGivesNone.
        if (hit == code.pairs.end()) {
          EXPECT_EQ(h, nullptr) << "code " << code.code << " in " << in_rate;
          EXPECT_NE(written.find(kTail), std::string::npos);
          continue;
        }
        ASSERT_NE(h, nullptr) << "code " << code.code << " in " << in_rate;
        EXPECT_EQ(written, "");
        EXPECT_EQ(ratio_state(h)->engine_kind, 1);
        EXPECT_EQ(ratio_state(h)->mode, code.code);
        EXPECT_EQ(ratio_state(h)->in_rate, in_rate);
        EXPECT_EQ(ratio_state(h)->out_rate, hit->second);
        EXPECT_EQ(ratio_state(h)->channels, ch);
        // It converts exactly like the pair asked for by its rates.
        ResamplerHandle twin = zir_resample_create(in_rate, hit->second, ch);
        // Room for two blocks of 1200 frames in stereo; mono uses the first half.
        const Samples in = res_test::random_samples(2 * 2 * 1200, static_cast<uint32_t>(in_rate));
        // 6 is the largest upsampling factor (8000 to 48000), so 2 * 6 * 1200 values hold one
        // stereo block at any ratio. The different fills 1 and 2 make the comparison fail if
        // neither converter writes a value it reports.
        Samples a(2 * 6 * 1200, 1), b(2 * 6 * 1200, 2);
        // The second block starts from the history the first one left, so a difference in the kept
        // state would show up as well as one in the filters.
        for (int block = 0; block < 2; ++block) {
          const int16_t* src = in.data() + block * 1200 * ch;
          const int32_t na = zir_resample_process(h, src, 1200, a.data());
          ASSERT_EQ(na, zir_resample_process(twin, src, 1200, b.data()));
          EXPECT_GT(na, 0);
          // The result counts frames per channel, hence na * ch values.
          EXPECT_TRUE(std::equal(a.begin(), a.begin() + na * ch, b.begin()));
        }
        EXPECT_EQ(zir_resample_get_max_output_num(h, 480),
                  zir_resample_get_max_output_num(twin, 480));
        zir_resample_destroy(twin);
        zir_resample_destroy(h);
      }
    }
  }
}

TEST(ResCreate, OutputRatesGoStraightToTheCreatePath) {
  // The last column is the mode recorded when real rates are given: it is derived from the pair,
  // so 8000 to 16000 records 1 just as code 1 would, and equal rates record 0, which is not a code
  // res_create accepts.
  struct Case {
    int32_t in_rate, out_rate, channels, mode;
  } cases[] = {
      {8000, 16000, 1, 1}, {44100, 11025, 2, 4}, {48000, 8000, 1, 6}, {16000, 16000, 2, 0}};
  for (const auto& c : cases) {
    res_test::StderrCapture err;
    ResamplerHandle h = res_create(c.in_rate, c.out_rate, c.channels);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(ratio_state(h)->engine_kind, 1);
    EXPECT_EQ(ratio_state(h)->mode, c.mode);
    EXPECT_EQ(ratio_state(h)->out_rate, c.out_rate);
    resampler_free(h);
  }
}

TEST(ResCreate, OtherPairsMakeAPolyphaseConverter) {
  if (!polyphase_available()) {
    GTEST_SKIP() << "the polyphase engine is not part of this build yet";
  }
  res_test::StderrCapture err;
  ResamplerHandle h = res_create(64000, 8000, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(err.text(), "");
  // The engine kind is read through the common header because this record does not have the layout
  // that ratio_state casts to.
  EXPECT_EQ(res::read_header(h).engine_kind, 0);
  resampler_free(h);
}

// --- init / deinit --------------------------------------------------------

TEST(VqeInit, ChunkIsTheLargestMultipleOfTheDecimationFactor) {
  // The chunk counts frames per channel, so mono and stereo rows agree. Going from 48000 to 8000
  // the factor is 6, and 2048 / 6 = 341 remainder 2, giving 341 * 6 = 2046; with factor 3 it is
  // 682 * 3 = 2046. Factors 2, 4 and 8 divide 2048 evenly. Where the output rate is equal or
  // higher the full 2048 stays, also for 44100 to 48000, which is no whole ratio.
  struct Case {
    int32_t in_rate, out_rate_or_mode, channels, chunk;
    bool polyphase;
  } cases[] = {
      {48000, 8000, 1, 2046, false},
      {48000, 8000, 2, 2046, false},
      {16000, 8000, 1, 2048, false},
      {44100, 11025, 1, 2048, false},
      {48000, 12000, 2, 2048, false},
      {8000, 8000, 1, 2048, false},
      {8000, 16000, 1, 2048, false},
      {8000, 48000, 2, 2048, false},
      // Mode codes: the chunk follows from the output rate they stand for.
      {8000, 1, 1, 2048, false},
      {48000, 2, 1, 2048, false},
      {11025, 3, 2, 2048, false},
      {48000, 4, 1, 2048, false},
      {8000, 5, 1, 2048, false},
      {48000, 6, 1, 2046, false},
      {48000, 6, 2, 2046, false},
      // Pairs of the polyphase engine.
      {48000, 16000, 1, 2046, true},
      {24000, 8000, 1, 2046, true},
      {64000, 8000, 1, 2048, true},
      {44100, 48000, 2, 2048, true},
  };
  const bool have_polyphase = polyphase_available();
  for (const auto& c : cases) {
    // Leaves out just the polyphase rows, so the fixed-ratio rows are still checked in a build
    // without that engine.
    if (c.polyphase && !have_polyphase) {
      continue;
    }
    ResVqeCtx* ctx = init_ok(c.in_rate, c.out_rate_or_mode, c.channels);
    ASSERT_NE(ctx, nullptr) << c.in_rate << " " << c.out_rate_or_mode;
    EXPECT_NE(ctx->handle, nullptr);
    EXPECT_EQ(ctx->chunk, c.chunk) << c.in_rate << " " << c.out_rate_or_mode;
    EXPECT_EQ(ctx->channels, c.channels);
    EXPECT_EQ(zir_resampler_deinit(ctx), 0);
  }
}

TEST(VqeInit, RefusalLeavesNoContext) {
  struct Case {
    ResAttr attr;
    int32_t in_rate;
    const char* first_line;
  } cases[] = {
      {{0, 0, 1},
       48000,
       "[Func]:check_attr_out_rate [Line]:39 [Info]: invalid input param out_rate(0)\n"},
      {{8000, 0, 3}, 48000, "[Func]:check_attr [Line]:66 [Info]: invalid input param \n"},
      {{5, 0, 1},
       16000,
       "[Func]:get_out_samper_rate [Line]:162 [Info]: invalid input param in_rate(16000) "
       "out_rate(5)\n"},
  };
  for (const auto& c : cases) {
    // Starting from a non-null pointer proves that init itself stores null on a refusal; a pointer
    // that was null beforehand would pass even if nothing were written.
    ResVqeCtx sentinel{};
    ResVqeCtx* ctx = &sentinel;
    res_test::StderrCapture err;
    EXPECT_EQ(zir_resampler_init(&ctx, c.in_rate, &c.attr), -1);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(err.text(), std::string(c.first_line) + kTail);
  }
}

TEST(VqeInit, EmptyArgumentsAreRefusedWithoutTouchingTheCaller) {
  const ResAttr attr{8000, 0, 1};
  // The opposite expectation to RefusalLeavesNoContext: with a null attribute the caller's pointer
  // must still hold the sentinel. The empty capture shows that this refusal is silent, unlike one
  // from res_create.
  ResVqeCtx sentinel{};
  ResVqeCtx* ctx = &sentinel;
  res_test::StderrCapture err;
  EXPECT_EQ(zir_resampler_init(&ctx, 48000, nullptr), -1);
  EXPECT_EQ(ctx, &sentinel);
  EXPECT_EQ(zir_resampler_init(nullptr, 48000, &attr), -1);
  EXPECT_EQ(err.text(), "");
}

TEST(VqeDeinit, EmptyContextGivesZero) {
  EXPECT_EQ(zir_resampler_deinit(nullptr), 0);
  // A context without a converter is released alone.
  ResVqeCtx* ctx = init_ok(8000, 16000, 1);
  ASSERT_NE(ctx, nullptr);
  zir_resampler_free(ctx->handle);
  // Clearing the handle keeps deinit from releasing the converter a second time.
  ctx->handle = nullptr;
  EXPECT_EQ(zir_resampler_deinit(ctx), 0);
}

// --- frame_process ----------------------------------------------------------

// A host frame through frame_process equals the given pieces through
// zir_resample_process on a second converter of the same pair, and makes one
// engine call per piece.
TEST(VqeFrameProcess, FrameIsCutIntoChunks) {
  // Pieces are in samples while the frame length is in bytes. 8192 bytes are 4096 samples, cut at
  // chunk 2046 into 2046 + 2046 + 4. 4093 bytes hold 2046 whole samples and the odd byte is
  // dropped; 4094 bytes hold 2047, which leaves a last piece of 1.
  struct Case {
    int32_t in_rate, out_rate;
    uint32_t len_bytes;
    std::vector<uint32_t> pieces;
  } cases[] = {
      {48000, 8000, 8192, {2046, 2046, 4}}, {48000, 8000, 4092, {2046}},
      {48000, 8000, 4094, {2046, 1}},       {16000, 8000, 8192, {2048, 2048}},
      {16000, 8000, 4093, {2046}},          {16000, 8000, 4097, {2048}},
      {8000, 48000, 6000, {2048, 952}},
  };
  for (const auto& c : cases) {
    ResVqeCtx* ctx = init_ok(c.in_rate, c.out_rate, 1);
    ASSERT_NE(ctx, nullptr);
    ResamplerHandle twin = zir_resample_create(c.in_rate, c.out_rate, 1);
    // Exactly the frame's bytes (rounded up to whole values): nothing beyond
    // is read.
    Samples in = res_test::random_samples((c.len_bytes + 1) / 2, c.len_bytes);
    // Sized for the largest ratio, 1 to 6, plus a little spare, so one formula serves each row.
    Samples expect(6 * in.size() + 16, 0);
    int32_t expect_total = 0;
    size_t pos = 0;
    // The twin gets the expected pieces one by one and its outputs are laid end to end; the frame
    // call must return this total and these samples.
    for (uint32_t piece : c.pieces) {
      const int32_t n =
          zir_resample_process(twin, in.data() + pos, piece, expect.data() + expect_total);
      ASSERT_GE(n, 0);
      expect_total += n;
      pos += piece;
    }
    // Exactly as large as the reference result, so the frame call has no spare room behind its
    // output.
    Samples out(static_cast<size_t>(expect_total));
    const VqeFrame fin = frame_of(in.data(), c.len_bytes);
    const VqeFrame fout = frame_of(out.data(), 0);
    // Created after the twin has run, so just the calls made by frame_process are counted.
    CallCounter counter;
    EXPECT_EQ(zir_resampler_frame_process(ctx, &fin, &fout), expect_total)
        << c.in_rate << "->" << c.out_rate << " " << c.len_bytes;
    EXPECT_EQ(counter.calls(), static_cast<int>(c.pieces.size()));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expect.begin()))
        << c.in_rate << "->" << c.out_rate << " " << c.len_bytes;
    zir_resample_destroy(twin);
    zir_resampler_deinit(ctx);
  }
}

// A mono decimator keeps its output grid across blocks, so the same frame
// cut into other pieces gives the same samples.
TEST(VqeFrameProcess, AnotherCutGivesTheSameSamples) {
  ResVqeCtx* ctx = init_ok(48000, 8000, 1);
  ResamplerHandle other = zir_resample_create(48000, 8000, 1);
  // frame_process cuts these 4096 samples into 2046, 2046 and 4, giving 341 + 341 + 1 outputs. The
  // other converter gets 2048 twice: its first block covers grid points 0 to 2046 and gives 342.
  // As 2048 = 341 * 6 + 2, its second block must start at offset 4 (sample 2052) and gives 341.
  // Both reach 683 only if the grid position is carried over.
  Samples in = res_test::random_samples(4096, 11);
  Samples a(700), b(700);
  const VqeFrame fin = frame_of(in.data(), 8192);
  const VqeFrame fout = frame_of(a.data(), 0);
  const int32_t na = zir_resampler_frame_process(ctx, &fin, &fout);
  int32_t nb = zir_resample_process(other, in.data(), 2048, b.data());
  nb += zir_resample_process(other, in.data() + 2048, 2048, b.data() + nb);
  ASSERT_EQ(na, nb);
  EXPECT_EQ(na, 683);  // grid points 0, 6, ... 4092 of 4096 samples
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + na, b.begin()));
  zir_resample_destroy(other);
  zir_resampler_deinit(ctx);
}

TEST(VqeFrameProcess, FramesWithoutAWholeFrameMakeNoCall) {
  // A frame is 2 bytes in mono and 4 in stereo, so each of these lengths is less than one frame; 3
  // stereo bytes contain a whole sample but no whole frame.
  struct Case {
    int32_t channels;
    uint32_t len_bytes;
  } cases[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 3}};
  for (const auto& c : cases) {
    ResVqeCtx* ctx = init_ok(8000, 16000, c.channels);
    ASSERT_NE(ctx, nullptr);
    Samples in(2, 1000);
    Samples out(16, 7);
    const VqeFrame fin = frame_of(in.data(), c.len_bytes);
    const VqeFrame fout = frame_of(out.data(), 0);
    CallCounter counter;
    EXPECT_EQ(zir_resampler_frame_process(ctx, &fin, &fout), 0);
    EXPECT_EQ(counter.calls(), 0);
    // The fill value 7 must survive everywhere, which shows that the output was not touched.
    EXPECT_EQ(out, Samples(16, 7));
    zir_resampler_deinit(ctx);
  }
}

TEST(VqeFrameProcess, EmptyContextFrameOrDataGivesZero) {
  ResVqeCtx* ctx = init_ok(8000, 16000, 1);
  ASSERT_NE(ctx, nullptr);
  Samples in(160, 1000);
  Samples out(320, 7);
  const VqeFrame fin = frame_of(in.data(), 320);
  const VqeFrame fout = frame_of(out.data(), 0);
  const VqeFrame no_data = frame_of(nullptr, 320);
  ResVqeCtx no_handle{nullptr, 2048, 1};
  // Borrows the working converter, so the chunk of 0 is the sole reason for refusal; pieces of
  // size 0 could never get through a frame. Neither stack context owns its handle, and just ctx is
  // passed to deinit.
  ResVqeCtx no_chunk{ctx->handle, 0, 1};
  CallCounter counter;
  EXPECT_EQ(zir_resampler_frame_process(nullptr, &fin, &fout), 0);
  EXPECT_EQ(zir_resampler_frame_process(ctx, nullptr, &fout), 0);
  EXPECT_EQ(zir_resampler_frame_process(ctx, &fin, nullptr), 0);
  EXPECT_EQ(zir_resampler_frame_process(ctx, &no_data, &fout), 0);
  EXPECT_EQ(zir_resampler_frame_process(ctx, &fin, &no_data), 0);
  EXPECT_EQ(zir_resampler_frame_process(&no_handle, &fin, &fout), 0);
  EXPECT_EQ(zir_resampler_frame_process(&no_chunk, &fin, &fout), 0);
  EXPECT_EQ(counter.calls(), 0);
  EXPECT_EQ(out, Samples(320, 7));
  // The context still works afterwards.
  EXPECT_EQ(zir_resampler_frame_process(ctx, &fin, &fout), 320);
  zir_resampler_deinit(ctx);
}

// A process call that returns an error code adds nothing and writes nothing.
// A zero-filled polyphase state is one the engine refuses with a code.
TEST(VqeFrameProcess, ErrorCodesAreNotCounted) {
  // The record needs the polyphase operations table so that calls reach that engine; its remaining
  // zero bytes are what makes the engine refuse it.
  void* refused = res_test::zeroed_record(sizeof(NewResamplerState), &res::g_res_polyphase_ops);
  ASSERT_NE(refused, nullptr);
  Samples in(4096, 500);
  Samples out(64, 7);
  // Confirms the premise before counting starts: the engine answers with a negative code. Without
  // this the zero expected below could also come from a call that succeeded with no output.
  ASSERT_LT(zir_resample_process(refused, in.data(), 2, out.data()), 0);
  // The context lives on the stack and the record was built by hand, so deinit is not used and the
  // record is released with std::free at the end.
  ResVqeCtx ctx{refused, 2048, 1};
  const VqeFrame fin = frame_of(in.data(), 8192);
  const VqeFrame fout = frame_of(out.data(), 0);
  CallCounter counter;
  EXPECT_EQ(zir_resampler_frame_process(&ctx, &fin, &fout), 0);
  // 4096 samples at chunk 2048 make two pieces. Both are tried, so an error in the first does not
  // end the loop, and the negative codes are left out of the sum instead of lowering it.
  EXPECT_EQ(counter.calls(), 2);
  EXPECT_EQ(out, Samples(64, 7));
  std::free(refused);
}

// Two channels: frames are len / 4, and in and out advance by two values a
// frame. A stream of host frames equals the same stream through the public
// process call in blocks of its own; buffers are exactly as large as the
// frames, so a read or write beyond them is caught by the sanitizer build.
TEST(VqeFrameProcess, StereoStreamEqualsThePublicProcessCall) {
  // In the 48000 to 8000 row each host frame and the reference block of 1200 are multiples of 6,
  // so both ways of cutting the stream end on whole output frames. Lengths such as 3000 and 2049
  // exceed the chunk and force a cut inside a host frame.
  struct Case {
    int32_t in_rate, out_rate;
    std::vector<uint32_t> frame_frames;  // frames per host frame
    uint32_t ref_block;                  // frames per reference block
  } cases[] = {
      {8000, 16000, {160, 3000, 1, 2048, 2049, 77}, 500},
      {48000, 8000, {480, 4092, 6, 2046 * 3, 960}, 1200},
      {8000, 48000, {2500, 80, 1}, 64},
      {22050, 22050, {441, 5000}, 2000},
  };
  for (const auto& c : cases) {
    ResVqeCtx* ctx = init_ok(c.in_rate, c.out_rate, 2);
    ASSERT_NE(ctx, nullptr);
    ResamplerHandle ref = ZIR_Resampler_Create(c.in_rate, c.out_rate, 2);
    uint32_t total_frames = 0;
    for (uint32_t f : c.frame_frames) {
      total_frames += f;
    }
    const Samples stream = res_test::random_samples(2 * total_frames, total_frames);
    Samples got;
    size_t pos = 0;
    for (uint32_t f : c.frame_frames) {
      Samples in(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                 stream.begin() + static_cast<std::ptrdiff_t>(pos + 2 * f));
      // Integer division gives 6 for 8000 to 48000 and 0 for 48000 to 8000; the maximum raises
      // that 0 to 1, so a decimator gets an output buffer as large as its input.
      const uint32_t ratio_up = static_cast<uint32_t>(std::max(1, c.out_rate / c.in_rate));
      Samples out(2 * static_cast<size_t>(f) * ratio_up);
      const VqeFrame fin = frame_of(in.data(), 4 * f);
      const VqeFrame fout = frame_of(out.data(), 0);
      const int32_t n = zir_resampler_frame_process(ctx, &fin, &fout);
      ASSERT_GE(n, 0);
      // Checked before the copy below, which would otherwise read past the end of out if too many
      // frames were reported.
      ASSERT_LE(2 * static_cast<size_t>(n), out.size());
      got.insert(got.end(), out.begin(), out.begin() + 2 * n);
      pos += 2 * f;
    }
    Samples want;
    Samples block_out(2 * 6 * c.ref_block);
    for (uint32_t done = 0; done < total_frames; done += c.ref_block) {
      // The last reference block is whatever remains of the stream: in the 48000 to 8000 row 11676
      // frames make nine blocks of 1200 and one of 876.
      const uint32_t n = std::min(c.ref_block, total_frames - done);
      const int32_t r = ZIR_Resampler_Process(ref, stream.data() + 2 * done, n, block_out.data());
      ASSERT_GE(r, 0);
      want.insert(want.end(), block_out.begin(), block_out.begin() + 2 * r);
    }
    // Two empty results would compare equal, so this makes sure there was something to compare.
    EXPECT_GT(want.size(), 0u);
    EXPECT_EQ(got, want) << c.in_rate << "->" << c.out_rate;
    ZIR_Resampler_Destroy(ref);
    zir_resampler_deinit(ctx);
  }
}

// A partial last stereo frame (2 of its 4 bytes) is neither read nor counted.
TEST(VqeFrameProcess, PartialStereoFrameIsIgnored) {
  ResVqeCtx* ctx = init_ok(8000, 16000, 2);
  ResamplerHandle ref = zir_resample_create(8000, 16000, 2);
  Samples in = res_test::random_samples(2 * 10 + 1, 5);  // 10 frames and one value
  Samples out(2 * 20), want(2 * 20);
  // 42 bytes are ten frames of 4 bytes and 2 bytes over. Ten frames become 20 at ratio 1 to 2,
  // which fills the 40 values of out exactly.
  const VqeFrame fin = frame_of(in.data(), 4 * 10 + 2);
  const VqeFrame fout = frame_of(out.data(), 0);
  EXPECT_EQ(zir_resampler_frame_process(ctx, &fin, &fout), 20);
  EXPECT_EQ(zir_resample_process(ref, in.data(), 10, want.data()), 20);
  EXPECT_EQ(out, want);
  zir_resample_destroy(ref);
  zir_resampler_deinit(ctx);
}

// --- descriptor -------------------------------------------------------------

TEST(VqeDescriptor, NameAndEntries) {
  const AudioWorkHandle* d = zir_vqe_resample_get_handle();
  EXPECT_EQ(d, &g_audio_res_work_handle);
  EXPECT_EQ(ZIR_VQE_RESAMPLE_GetHandle(), d);
  // Copies the first 28 bytes of the descriptor itself, so the test checks the name's position as
  // well as its text.
  char name[28];
  std::memcpy(name, d, sizeof name);
  // Elements without an initialiser are zero, so the comparison also covers the 25 bytes after the
  // letters.
  const char expect[28] = {'R', 'E', 'S'};  // the rest zero
  EXPECT_EQ(std::memcmp(name, expect, sizeof name), 0);
  EXPECT_TRUE(d->init == &zir_resampler_init);
  EXPECT_TRUE(d->frame_process == &zir_resampler_frame_process);
  EXPECT_TRUE(d->deinit == &zir_resampler_deinit);
  EXPECT_TRUE(d->reserved == nullptr);
  // The four entries follow the name (directly on the 32-bit target).
  EXPECT_EQ(sizeof(AudioWorkHandle), offsetof(AudioWorkHandle, init) + 4 * sizeof(void (*)(void)));
}

// A small host: fetches the descriptor and drives one 48000 to 8000 mono
// stream of several frames through its entries alone.
Samples host_run(int32_t in_rate, const ResAttr& attr, const Samples& stream,
                 const std::vector<uint32_t>& frame_values) {
  const AudioWorkHandle* module = ZIR_VQE_RESAMPLE_GetHandle();
  ResVqeCtx* ctx = nullptr;
  // The empty result on a failed init makes the caller's comparison with a non-empty stream fail.
  if (module->init(&ctx, in_rate, &attr) != 0) {
    return {};
  }
  Samples result;
  size_t pos = 0;
  for (uint32_t values : frame_values) {
    Samples in(stream.begin() + static_cast<std::ptrdiff_t>(pos),
               stream.begin() + static_cast<std::ptrdiff_t>(pos + values));
    // As many output values as input values is enough because the streams run here are decimated;
    // a ratio that raises the rate would need a larger buffer.
    Samples out(values);
    const VqeFrame fin = frame_of(in.data(), 2 * values);
    const VqeFrame fout = frame_of(out.data(), 0);
    const int32_t n = module->frame_process(ctx, &fin, &fout);
    result.insert(result.end(), out.begin(), out.begin() + n);
    pos += values;
  }
  module->deinit(ctx);
  return result;
}

TEST(VqeHost, MonoStreamThroughTheDescriptorEqualsThePublicProcessCall) {
  // 10 ms frames, a frame of two full chunks, one of three pieces (the last
  // of 4 values) and more 10 ms frames.
  const std::vector<uint32_t> frames = {480, 480, 960, 4092, 480, 4096, 480, 1440};
  size_t total = 0;
  for (uint32_t f : frames) {
    total += f;
  }
  const Samples stream = res_test::random_samples(total, 48);
  // The real output rate and the mode code must lead to the same stream, as both are compared with
  // one 48000 to 8000 reference.
  for (int32_t out_rate_or_mode : {8000, RES_MODE_6X1}) {
    const Samples got = host_run(48000, ResAttr{out_rate_or_mode, 0, 1}, stream, frames);
    // The same stream in the blocks the host frames were cut into.
    ResamplerHandle ref = ZIR_Resampler_Create(48000, 8000, 1);
    Samples want;
    Samples out(2048);
    size_t pos = 0;
    for (uint32_t f : frames) {
      for (uint32_t left = f; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, 2046);
        const int32_t r = ZIR_Resampler_Process(ref, stream.data() + pos, n, out.data());
        want.insert(want.end(), out.begin(), out.begin() + r);
        pos += n;
        left -= n;
      }
    }
    ZIR_Resampler_Destroy(ref);
    // Rounds up: the frames add up to 12508 samples, and (12508 + 5) / 6 = 2085, the last grid
    // point being 12504.
    EXPECT_EQ(want.size(), (total + 5) / 6);  // grid points 0, 6, ... of the stream
    EXPECT_EQ(got, want) << out_rate_or_mode;
  }
}

// --- wrappers ---------------------------------------------------------------

TEST(VqeWrappers, PassArgumentsAndResultsOnUnchanged) {
  using Process = int32_t (*)(ResamplerHandle, const int16_t*, uint32_t, int16_t*);
  // The wrappers share one signature, so a single table can put them all through the same checks.
  const Process wrappers[] = {resampler_mono1x2_process, resampler_mono2x1_process,
                              resampler_mono1x4_process, resampler_mono4x1_process,
                              resampler_mono1x6_process, resampler_mono6x1_process,
                              resampler_frame_process};
  const Samples in = res_test::random_samples(2 * 960, 9);
  for (Process wrapper : wrappers) {
    // The ratio in the name plays no part: a stereo 1x2 converter serves all.
    ResamplerHandle h = res_create(16000, RES_MODE_1X2, 2);
    ResamplerHandle twin = zir_resample_create(16000, 32000, 2);
    Samples a(2 * 2 * 960, 1), b(2 * 2 * 960, 2);
    // The empty call in the middle must return 0 and leave the history alone: the third call has
    // to match the twin, which went through the same sequence.
    for (uint32_t n : {480u, 0u, 480u}) {
      const int32_t r = wrapper(h, in.data(), n, a.data());
      ASSERT_EQ(r, zir_resample_process(twin, in.data(), n, b.data()));
      EXPECT_EQ(r, static_cast<int32_t>(2 * n));
      EXPECT_TRUE(std::equal(a.begin(), a.begin() + 2 * r, b.begin()));
    }
    // One frame above 2048 is refused with a code; unlike frame_process, the wrappers do not cut a
    // long block into pieces.
    EXPECT_EQ(wrapper(h, in.data(), 2049, a.data()), RES_ERR_INVALID_SAMPLES);
    EXPECT_EQ(wrapper(nullptr, in.data(), 10, a.data()), RES_ERR_NULL_POINTER);
    EXPECT_EQ(wrapper(h, nullptr, 10, a.data()), RES_ERR_NULL_POINTER);
    resampler_free(twin);
    resampler_free(h);
  }
  ResamplerHandle h = res_create(48000, 8000, 2);
  for (uint32_t n : {0u, 160u, 2048u, 161u, 2049u}) {
    // Keeps anything the queries may print for these lengths out of the test output; just the
    // returned values are compared.
    res_test::StderrCapture err;
    const int32_t want = zir_resample_get_max_output_num(h, n);
    EXPECT_EQ(resampler_get_max_output_num(h, n), want) << n;
  }
  // 2048 / 6 is 341 remainder 2, and the bound is rounded up to 342.
  EXPECT_EQ(resampler_get_max_output_num(h, 2048), 342);
  EXPECT_EQ(resampler_get_max_output_num(nullptr, 100), RES_ERR_NULL_HANDLE);
  resampler_free(h);
  resampler_free(nullptr);
}

TEST(VqeWrappers, FlushKeepsTheHistory) {
  const Samples in = res_test::random_samples(2 * 480, 21);
  // Three equal converters: the first two receive the first block, then just one is flushed, while
  // the third sees the second block with no history at all.
  ResamplerHandle flushed = res_create(8000, 16000, 1);
  ResamplerHandle kept = res_create(8000, 16000, 1);
  ResamplerHandle fresh = res_create(8000, 16000, 1);
  Samples a(960), b(960), c(960);
  zir_resample_process(flushed, in.data(), 480, a.data());
  zir_resample_process(kept, in.data(), 480, b.data());
  resample_flush(flushed);
  resample_flush(nullptr);
  // The second block overwrites the buffers completely (960 values each), so the comparisons below
  // look at nothing left from the first block.
  ASSERT_EQ(zir_resample_process(flushed, in.data() + 480, 480, a.data()), 960);
  ASSERT_EQ(zir_resample_process(kept, in.data() + 480, 480, b.data()), 960);
  ASSERT_EQ(zir_resample_process(fresh, in.data() + 480, 480, c.data()), 960);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c) << "a fresh history gives other samples, so the comparison can tell";
  resampler_free(flushed);
  resampler_free(kept);
  resampler_free(fresh);
}

}  // namespace
