// SPDX-License-Identifier: MIT
// The public description and control calls: GetInfo, Reset, GetMinInputNum,
// StrError and SetLogHandler, over every route of every accepted pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mulo_res.h"
#include "mulo_res_polyphase.h"
#include "support/public_stream.h"
#include "support/test_support.h"

namespace {

using res_test::feed;
using res_test::info_of;
using res_test::ragged_blocks;
using res_test::run_blocks;

constexpr int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000};

struct Conv {
  int32_t in_rate, out_rate, channels;
};

// Sends the library's lines nowhere while it lives (a rising pair without
// the external library has one per create).
class QuietLog {
 public:
  QuietLog() {
    ZIR_Resampler_SetLogHandler([](void*, const char*) {}, nullptr);
  }
  ~QuietLog() { ZIR_Resampler_SetLogHandler(nullptr, nullptr); }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
};

// Every accepted pair, mono and stereo.
std::vector<Conv> every_converter() {
  std::vector<Conv> all;
  for (int32_t in : kRates) {
    for (int32_t out : kRates) {
      for (int32_t ch : {1, 2}) {
        ResamplerHandle h = ZIR_Resampler_Create(in, out, ch);
        if (h != nullptr) {
          all.push_back({in, out, ch});
        }
        ZIR_Resampler_Destroy(h);
      }
    }
  }
  return all;
}

std::string name_of(const Conv& c) {
  return std::to_string(c.in_rate) + "->" + std::to_string(c.out_rate) + "/" +
         std::to_string(c.channels);
}

// After a stream of ragged blocks, Reset leaves a converter that gives
// exactly what a fresh one gives, on every route.
TEST(PublicReset, ResetConverterEqualsAFreshOne) {
  QuietLog quiet;
  for (const Conv& c : every_converter()) {
    SCOPED_TRACE(name_of(c));
    ResamplerHandle used = ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels);
    ResamplerHandle fresh = ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels);
    ASSERT_NE(used, nullptr);
    ASSERT_NE(fresh, nullptr);
    const int32_t multiple = info_of(used).block_multiple;
    const auto before = res_test::random_samples(static_cast<std::size_t>(4000) * c.channels, 11);
    const auto after = res_test::random_samples(static_cast<std::size_t>(4000) * c.channels, 12);
    run_blocks(used, before, ragged_blocks(3000, multiple, 5), c.channels, multiple);
    ASSERT_EQ(ZIR_Resampler_Reset(used), 0);
    const auto blocks = ragged_blocks(3000, multiple, 6);
    const auto got = run_blocks(used, after, blocks, c.channels, multiple);
    const auto want = run_blocks(fresh, after, blocks, c.channels, multiple);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(got, want);
    ZIR_Resampler_Destroy(used);
    ZIR_Resampler_Destroy(fresh);
  }
  EXPECT_EQ(ZIR_Resampler_Reset(nullptr), RES_ERR_NULL_HANDLE);
}

// GetMinInputNum is the exact minimum from the present state: feeding that
// many frames gives at least the asked output, one block multiple fewer
// gives less. Two converters are brought to the same state by the same
// ragged prefix; one gets the minimum, the other one multiple less.
TEST(PublicMinInput, IsTheExactMinimumFromEveryState) {
  QuietLog quiet;
  const uint32_t asks[] = {1, 2, 5, 64, 777};
  uint32_t seed = 1;
  for (const Conv& c : every_converter()) {
    SCOPED_TRACE(name_of(c));
    for (uint32_t k : asks) {
      SCOPED_TRACE(k);
      ++seed;
      ResamplerHandle a = ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels);
      ResamplerHandle b = ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels);
      const int32_t multiple = info_of(a).block_multiple;
      const auto src = res_test::random_samples(static_cast<std::size_t>(8000) * c.channels, seed);
      // Fresh state for the first ask, a state after ragged blocks for the others.
      const auto prefix = k == 1 ? std::vector<int32_t>{} : ragged_blocks(900, multiple, seed);
      run_blocks(a, src, prefix, c.channels, multiple);
      run_blocks(b, src, prefix, c.channels, multiple);
      std::size_t used = 0;
      for (int32_t n : prefix) used += static_cast<std::size_t>(n);

      const int32_t n = ZIR_Resampler_GetMinInputNum(a, k);
      ASSERT_GT(n, 0);
      EXPECT_EQ(n % multiple, 0);
      EXPECT_EQ(ZIR_Resampler_GetMinInputNum(b, k), n);
      std::vector<int16_t> out_a, out_b;
      std::size_t pos = used;
      feed(a, src, pos, n, c.channels, multiple, out_a);
      pos = used;
      feed(b, src, pos, n - multiple, c.channels, multiple, out_b);
      EXPECT_GE(out_a.size(), static_cast<std::size_t>(k) * c.channels);
      EXPECT_LT(out_b.size(), static_cast<std::size_t>(k) * c.channels);
      EXPECT_EQ(ZIR_Resampler_GetMinInputNum(a, 0), 0);
      ZIR_Resampler_Destroy(a);
      ZIR_Resampler_Destroy(b);
    }
  }
  EXPECT_EQ(ZIR_Resampler_GetMinInputNum(nullptr, 1), RES_ERR_NULL_HANDLE);
}

// Long asks count whole turns of the phase-step table at once; the count
// still matches real process calls over many turns.
TEST(PublicMinInput, LongAsksOverManyPhaseTurns) {
  QuietLog quiet;
  const Conv cases[] = {{8000, 12000, 1},  {44100, 48000, 1}, {32000, 44100, 2},
                        {48000, 44100, 1}, {64000, 22050, 2}, {16000, 48000, 1}};
  for (const Conv& c : cases) {
    SCOPED_TRACE(name_of(c));
    const uint32_t k = 30011;
    ResamplerHandle a = ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels);
    ResamplerHandle b = ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels);
    const int32_t multiple = info_of(a).block_multiple;
    const auto src = res_test::random_samples(static_cast<std::size_t>(100000) * c.channels, 3);
    std::vector<int16_t> out_a, out_b;
    std::size_t pos = 0;
    feed(a, src, pos, 333 / multiple * multiple, c.channels, multiple, out_a);
    pos = 0;
    feed(b, src, pos, 333 / multiple * multiple, c.channels, multiple, out_b);
    const std::size_t start = pos;
    out_a.clear();
    out_b.clear();
    const int32_t n = ZIR_Resampler_GetMinInputNum(a, k);
    ASSERT_GT(n, 0);
    feed(a, src, pos, n, c.channels, multiple, out_a);
    pos = start;
    feed(b, src, pos, n - multiple, c.channels, multiple, out_b);
    EXPECT_GE(out_a.size(), static_cast<std::size_t>(k) * c.channels);
    EXPECT_LT(out_b.size(), static_cast<std::size_t>(k) * c.channels);
    ZIR_Resampler_Destroy(a);
    ZIR_Resampler_Destroy(b);
  }
}

// What GetInfo tells for one converter of each kind.
TEST(PublicInfo, DescribesEachKindOfConverter) {
  QuietLog quiet;
  struct Case {
    Conv c;
    int32_t engine_id;
    const char* engine;
    const char* route;
    const char* filter;
    int32_t taps, up, down, delay_num, delay_den, multiple;
  } cases[] = {
      {{8000, 8000, 2},
       ZIR_ENGINE_COPY,
       "integer-ratio 1:1 (RatioMode 0)",
       "equal rates (no rule row)",
       "none (copy)",
       1,
       1,
       1,
       0,
       1,
       2},
      {{8000, 16000, 1},
       ZIR_ENGINE_RATIO,
       "integer-ratio 1x2 (RatioMode 1)",
       "rule row 1 (8000 -> 16000 Hz)",
       "2 phases x 32 taps",
       32,
       2,
       1,
       67,
       2,
       1},
      {{48000, 8000, 2},
       ZIR_ENGINE_RATIO,
       "integer-ratio 6x1 (RatioMode 6)",
       "rule row 18 (48000 -> 8000 Hz)",
       "48 taps, step 6",
       48,
       1,
       6,
       49,
       12,
       6},
      {{44100, 11025, 1},
       ZIR_ENGINE_RATIO,
       "integer-ratio 4x1 (RatioMode 4)",
       "rule row 16 (44100 -> 11025 Hz)",
       "30 taps, step 4",
       30,
       1,
       4,
       31,
       8,
       1},
      {{44100, 48000, 2},
       ZIR_ENGINE_POLYPHASE,
       "polyphase",
       "good row 19 (44100 -> 48000 Hz), coefficients RES_g_res_11_12_good_filttab",
       "16 taps per phase, 160 phases",
       32,
       160,
       147,
       2 * 16 * 160 - 1,
       2 * 147,
       2},
      {{16000, 24000, 1},
       ZIR_ENGINE_POLYPHASE,
       "polyphase",
       "good row 0 (8000 -> 12000 Hz), coefficients RES_g_res_8_12_good_filttab",
       "16 taps per phase, 3 phases",
       32,
       3,
       2,
       95,
       4,
       1},
      {{48000, 44100, 2},
       ZIR_ENGINE_LINEAR,
       "linear interpolation (wrapped by the polyphase engine)",
       "no table row for this pair",
       "2 taps (a straight line between neighbouring frames)",
       2,
       147,
       160,
       147,
       160,
       1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(name_of(t.c));
    ResamplerHandle h = ZIR_Resampler_Create(t.c.in_rate, t.c.out_rate, t.c.channels);
    ASSERT_NE(h, nullptr);
    const ZirResamplerInfo i = info_of(h);
    EXPECT_EQ(i.struct_size, sizeof i);
    EXPECT_EQ(i.in_rate, t.c.in_rate);
    EXPECT_EQ(i.out_rate, t.c.out_rate);
    EXPECT_EQ(i.channels, t.c.channels);
    EXPECT_EQ(i.engine_id, t.engine_id);
    EXPECT_STREQ(i.engine, t.engine);
    EXPECT_STREQ(i.route, t.route);
    EXPECT_STREQ(i.filter, t.filter);
    EXPECT_EQ(i.taps, t.taps);
    EXPECT_EQ(i.up, t.up);
    EXPECT_EQ(i.down, t.down);
    EXPECT_EQ(i.delay_num, t.delay_num);
    EXPECT_EQ(i.delay_den, t.delay_den);
    EXPECT_EQ(i.block_multiple, t.multiple);
    EXPECT_EQ(i.max_block, RES_MAX_BLOCK_FRAMES);
    EXPECT_GT(i.allocated_bytes, 0u);
    ZIR_Resampler_Destroy(h);
  }
}

// The block multiple is what process and the bound accept: a block one
// frame off the multiple is refused by one of them, the multiple itself is not.
TEST(PublicInfo, BlockMultipleIsWhatTheConverterAccepts) {
  QuietLog quiet;
  for (const Conv& c : every_converter()) {
    SCOPED_TRACE(name_of(c));
    ResamplerHandle h = ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels);
    const int32_t m = info_of(h).block_multiple;
    std::vector<int16_t> in(static_cast<std::size_t>(2048) * c.channels, 100);
    std::vector<int16_t> out(static_cast<std::size_t>(13000) * c.channels);
    const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(m));
    ASSERT_GE(bound, 0);
    const int32_t got = ZIR_Resampler_Process(h, in.data(), static_cast<uint32_t>(m), out.data());
    EXPECT_GE(got, 0);
    if (m > 1) {
      // Every converter makes output from a block of the multiple (the
      // decimators one frame), so a refusal shows as 0 or a code.
      EXPECT_GT(got, 0);
      const int32_t odd_bound = ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(m + 1));
      const int32_t odd =
          ZIR_Resampler_Process(h, in.data(), static_cast<uint32_t>(m + 1), out.data());
      EXPECT_TRUE(odd_bound < 0 || odd <= 0) << odd_bound << " " << odd;
    }
    ZIR_Resampler_Destroy(h);
  }
}

// Every converter of every engine kind: the default routes (mono and stereo)
// and the quality levels.
struct Made {
  std::string name;
  ResamplerHandle h;
  int32_t channels;
};

std::vector<Made> every_kind() {
  std::vector<Made> all;
  for (const Conv& c : every_converter()) {
    all.push_back(
        {name_of(c), ZIR_Resampler_Create(c.in_rate, c.out_rate, c.channels), c.channels});
  }
  const struct {
    Conv c;
    int32_t quality;
  } opt_in[] = {
      {{44100, 48000, 2}, ZIR_QUALITY_HIGH},
      {{48000, 16000, 3}, ZIR_QUALITY_MEDIUM},
      {{48000, 48000, 2}, ZIR_QUALITY_HIGH},
      {{8000, 11025, 1}, ZIR_QUALITY_MEDIUM},
  };
  for (const auto& q : opt_in) {
    int32_t err = 0;
    all.push_back({name_of(q.c) + " q" + std::to_string(q.quality),
                   ZIR_Resampler_CreateEx(q.c.in_rate, q.c.out_rate, q.c.channels, q.quality, &err),
                   q.c.channels});
  }
  return all;
}

std::vector<int16_t> noise(std::size_t values, uint32_t seed) {
  std::vector<int16_t> x(values);
  for (int16_t& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>(seed >> 17);
  }
  return x;
}

// 5040 frames (a multiple of every block multiple) in blocks of `multiple`
// times 1, 3, 7, 61, 127, 341, ...; with `in_place` each block is converted
// in the buffer that holds it. Every count stays within the bound of the
// block rounded up to block_multiple. Empty when a block is refused.
std::vector<int16_t> stream_in_multiples(ResamplerHandle h, int32_t ch, int32_t multiple,
                                         bool in_place) {
  constexpr int32_t kTotal = 5040;
  static const int32_t kTimes[] = {1, 3, 7, 61, 127, 341};
  const int32_t bound_multiple = info_of(h).block_multiple;
  const std::vector<int16_t> x = noise(static_cast<std::size_t>(kTotal) * ch, 99);
  std::vector<int16_t> y, buf;
  for (int32_t done = 0, i = 0; done < kTotal; ++i) {
    const int32_t n = std::min(multiple * kTimes[i % 6], kTotal - done);
    const int32_t sized = (n + bound_multiple - 1) / bound_multiple * bound_multiple;
    const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, static_cast<uint32_t>(sized));
    EXPECT_GE(bound, 0) << sized;
    buf.assign(static_cast<std::size_t>(std::max(bound, n)) * ch, 0);
    const int16_t* in = x.data() + static_cast<std::size_t>(done) * ch;
    if (in_place) {
      std::copy(in, in + static_cast<std::size_t>(n) * ch, buf.begin());
      in = buf.data();
    }
    const int32_t got = ZIR_Resampler_Process(h, in, static_cast<uint32_t>(n), buf.data());
    EXPECT_GE(got, 0) << "block of " << n;
    EXPECT_LE(got, bound) << "block of " << n << " against the bound of " << sized;
    if (got < 0 || (got == 0 && n >= 32)) {
      return {};  // refused (the integer-ratio engine refuses with 0)
    }
    y.insert(y.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got) * ch);
    done += n;
  }
  return y;
}

// process_block_multiple is what Process converts: blocks of its multiples
// (odd ones where it is 1, also on stereo converters whose bound takes only
// even lengths) give the stream that blocks of the bound's multiple give,
// each within the bound of its length rounded up to block_multiple; one frame
// more is refused where it is above 1. block_multiple keeps its own value.
TEST(PublicInfo, ProcessBlockMultipleIsWhatProcessConverts) {
  QuietLog quiet;
  for (const Made& m : every_kind()) {
    SCOPED_TRACE(m.name);
    ASSERT_NE(m.h, nullptr);
    const ZirResamplerInfo info = info_of(m.h);
    const int32_t p = info.process_block_multiple;
    ASSERT_GE(p, 1);
    EXPECT_EQ(info.block_multiple % p, 0) << info.block_multiple << " " << p;
    EXPECT_EQ(info.reserved3, 0u);
    const std::vector<int16_t> by_bound =
        stream_in_multiples(m.h, m.channels, info.block_multiple, false);
    ASSERT_FALSE(by_bound.empty());
    ASSERT_EQ(ZIR_Resampler_Reset(m.h), 0);
    EXPECT_EQ(stream_in_multiples(m.h, m.channels, p, false), by_bound);
    if (p > 1) {
      ASSERT_EQ(ZIR_Resampler_Reset(m.h), 0);
      std::vector<int16_t> x(static_cast<std::size_t>(p + 1) * m.channels * 64, 1000);
      std::vector<int16_t> out(x.size() * 8);
      const uint32_t n = static_cast<uint32_t>(p) * 32 + 1;  // not a multiple of p
      EXPECT_LE(ZIR_Resampler_Process(m.h, x.data(), n, out.data()), 0) << n;
    }
    ZIR_Resampler_Destroy(m.h);
  }
}

// In place (out == in) every converter but the linear-interpolation ones
// gives the stream it gives with separate buffers.
TEST(PublicInfo, InPlaceGivesTheSameStreamButOnLinearInterpolation) {
  QuietLog quiet;
  for (const Made& m : every_kind()) {
    SCOPED_TRACE(m.name);
    ASSERT_NE(m.h, nullptr);
    const ZirResamplerInfo info = info_of(m.h);
    if (info.engine_id == ZIR_ENGINE_LINEAR) {
      ZIR_Resampler_Destroy(m.h);
      continue;
    }
    const int32_t p = info.process_block_multiple;
    const std::vector<int16_t> apart = stream_in_multiples(m.h, m.channels, p, false);
    ASSERT_FALSE(apart.empty());
    ASSERT_EQ(ZIR_Resampler_Reset(m.h), 0);
    EXPECT_EQ(stream_in_multiples(m.h, m.channels, p, true), apart);
    ZIR_Resampler_Destroy(m.h);
  }
}

// The caller's struct_size decides how much is filled: a short record gets
// its leading fields and nothing beyond them.
TEST(PublicInfo, FillsOnlyWhatTheCallerSizeHolds) {
  ResamplerHandle h = ZIR_Resampler_Create(8000, 16000, 2);
  ASSERT_NE(h, nullptr);
  // The last size is a record that has grown beyond what this library knows.
  const std::size_t sizes[] = {sizeof(uint32_t), offsetof(ZirResamplerInfo, channels),
                               offsetof(ZirResamplerInfo, route) + 5, sizeof(ZirResamplerInfo),
                               sizeof(ZirResamplerInfo) + 8};
  const ZirResamplerInfo whole = info_of(h);
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    unsigned char buf[sizeof(ZirResamplerInfo) + 16];
    std::memset(buf, 0xA5, sizeof buf);
    const uint32_t s32 = static_cast<uint32_t>(size);
    std::memcpy(buf, &s32, sizeof s32);
    ASSERT_EQ(ZIR_Resampler_GetInfo(h, reinterpret_cast<ZirResamplerInfo*>(buf)), 0);
    EXPECT_EQ(std::memcmp(buf, &s32, sizeof s32), 0);
    const std::size_t filled = std::min(size, sizeof(ZirResamplerInfo));
    EXPECT_EQ(
        std::memcmp(buf + sizeof s32, reinterpret_cast<const unsigned char*>(&whole) + sizeof s32,
                    filled - sizeof s32),
        0);
    for (std::size_t i = filled; i < sizeof buf; ++i) {
      ASSERT_EQ(buf[i], 0xA5) << i;
    }
  }
  ZirResamplerInfo small{};
  small.struct_size = 3;
  EXPECT_EQ(ZIR_Resampler_GetInfo(h, &small), RES_ERR_INVALID_ARG);
  EXPECT_EQ(ZIR_Resampler_GetInfo(h, nullptr), RES_ERR_NULL_POINTER);
  ZirResamplerInfo info{};
  info.struct_size = sizeof info;
  EXPECT_EQ(ZIR_Resampler_GetInfo(nullptr, &info), RES_ERR_NULL_HANDLE);
  ZIR_Resampler_Destroy(h);
}

// Every RES_ERR_* code of the public header has a text of its own.
TEST(PublicStrError, EveryCodeHasItsOwnText) {
  std::ifstream header(MULO_RES_INCLUDE_DIR "/mulo_res_common.h");
  ASSERT_TRUE(header.good());
  // Lines of the form: #define RES_ERR_NAME ((int32_t)0x8000000Nu) ...
  std::map<std::string, int32_t> codes;
  const std::string prefix = "#define RES_ERR_";
  for (std::string line; std::getline(header, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    const std::size_t name_end = line.find(' ', prefix.size());
    const std::size_t hex = line.find("0x", name_end);
    ASSERT_NE(hex, std::string::npos) << line;
    codes[line.substr(8, name_end - 8)] =
        static_cast<int32_t>(std::stoul(line.substr(hex + 2), nullptr, 16));
  }
  ASSERT_GE(codes.size(), 8u);
  EXPECT_EQ(codes["RES_ERR_NULL_HANDLE"], RES_ERR_NULL_HANDLE);
  EXPECT_EQ(codes["RES_ERR_INVALID_ARG"], RES_ERR_INVALID_ARG);
  std::set<std::string> texts;
  for (const auto& [name, code] : codes) {
    SCOPED_TRACE(name);
    const char* t = ZIR_Resampler_StrError(code);
    ASSERT_NE(t, nullptr);
    EXPECT_STRNE(t, "unknown error");
    EXPECT_STRNE(t, "no error");
    EXPECT_EQ(std::strchr(t, '\n'), nullptr);
    EXPECT_TRUE(texts.insert(t).second) << "shared text: " << t;
  }
  for (int32_t ok : {0, 1, 2048, INT32_MAX}) {
    EXPECT_STREQ(ZIR_Resampler_StrError(ok), "no error");
  }
  for (int32_t other : {-1, INT32_MIN, static_cast<int32_t>(0x80000004u),
                        static_cast<int32_t>(0x80000007u), static_cast<int32_t>(0x8000FFFFu)}) {
    EXPECT_STREQ(ZIR_Resampler_StrError(other), "unknown error");
  }
}

struct Lines {
  std::vector<std::string> got;
  static void take(void* user, const char* line) { static_cast<Lines*>(user)->got.push_back(line); }
};

// The handler receives the very lines standard error would get, one call per
// line, and nothing reaches standard error; NULL restores standard error.
TEST(PublicLogHandler, ReceivesTheLinesAndNullRestoresStandardError) {
  const std::string bound_line =
      "[Func]:resampler_get_max_output_num_core [Line]:1633 [Info]:"
      "resampler_get_max_output_num_core line[1633] error  in_samps(3) chans(2)\n";
  const std::string range_line =
      "[Func]:resampler_get_max_output_num_core [Line]:1626 [Info]:error in_samps(-1/2048)\n";
  const std::string dlopen_line =
      "[Func]:resampler_open_ext_lib [Line]:260 [Info]:"
      "dlopen libmulo_res_ext.so failed, unsupport extern resampler.\n";
  const std::string no_row_line =
      "[Func]:RES_ra_init_resampler_rat [Line]:606 [Info]:srcinfoptr null, return.\n";
  ResamplerHandle h = ZIR_Resampler_Create(8000, 16000, 2);
  ASSERT_NE(h, nullptr);
  Lines lines;
  {
    res_test::StderrCapture err;
    ZIR_Resampler_SetLogHandler(&Lines::take, &lines);
    EXPECT_EQ(ZIR_Resampler_GetMaxOutputNum(h, 3), RES_ERR_INVALID_SAMPLES);
    EXPECT_EQ(RES_new_resampler_get_max_output_num(h, -1), RES_ERR_INVALID_SAMPLES);
    // A rising pair without the external library on the loader's path.
    ResamplerHandle rising = ZIR_Resampler_Create(8000, 11025, 1);
    ASSERT_NE(rising, nullptr);
    ZIR_Resampler_Destroy(rising);
    ZIR_Resampler_SetLogHandler(nullptr, &lines);
    EXPECT_EQ(err.text(), "");
  }
  EXPECT_EQ(lines.got,
            (std::vector<std::string>{bound_line, range_line, dlopen_line, no_row_line}));
  {
    res_test::StderrCapture err;
    EXPECT_EQ(ZIR_Resampler_GetMaxOutputNum(h, 3), RES_ERR_INVALID_SAMPLES);
    EXPECT_EQ(err.text(), bound_line);
  }
  EXPECT_EQ(lines.got.size(), 4u);
  ZIR_Resampler_Destroy(h);
}

// GetLogHandler reads back the pair SetLogHandler left: a handler with its
// own user pointer, or both NULL once standard error is back (a user pointer
// given with a NULL handler is not kept). Either output may be NULL.
void handler_one(void*, const char*) {}
void handler_two(void*, const char*) {}

TEST(PublicLog, GetLogHandlerReadsBackWhatWasSet) {
  int a = 0, b = 0;
  struct Case {
    void (*fn)(void*, const char*);
    void* user;
    void (*want_fn)(void*, const char*);
    void* want_user;
  } const cases[] = {
      {handler_one, &a, handler_one, &a},           {handler_two, &b, handler_two, &b},
      {handler_two, nullptr, handler_two, nullptr}, {nullptr, &a, nullptr, nullptr},
      {handler_one, &b, handler_one, &b},           {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    ZIR_Resampler_SetLogHandler(c.fn, c.user);
    void (*fn)(void*, const char*) = handler_one;
    void* user = &b;
    ZIR_Resampler_GetLogHandler(&fn, &user);
    EXPECT_EQ(fn, c.want_fn);
    EXPECT_EQ(user, c.want_user);
    void (*fn_only)(void*, const char*) = nullptr;
    ZIR_Resampler_GetLogHandler(&fn_only, nullptr);
    EXPECT_EQ(fn_only, c.want_fn);
    void* user_only = &a;
    ZIR_Resampler_GetLogHandler(nullptr, &user_only);
    EXPECT_EQ(user_only, c.want_user);
  }
  ZIR_Resampler_GetLogHandler(nullptr, nullptr);
}

}  // namespace
