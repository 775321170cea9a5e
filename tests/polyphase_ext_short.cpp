// SPDX-License-Identifier: MIT
// Polyphase engine with a libmulo_RES_ext.so whose ten arrays are too short
// for the rows that read them: the library is treated as not found, with the
// same messages and the same output as when no library is installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mulo_res.h"
#include "mulo_res_polyphase.h"
#include "polyphase/poly_ext_lib.h"
#include "polyphase/poly_rate_table.h"
#include "polyphase/poly_record.h"
#include "support/test_support.h"

namespace {

const char kAbsentText[] =
    "[Func]:resampler_open_ext_lib [Line]:260 [Info]:dlopen libmulo_res_ext.so failed, "
    "unsupport extern resampler.\n"
    "[Func]:RES_ra_init_resampler_rat [Line]:606 [Info]:srcinfoptr null, return.\n";

// Output of a converter made for (in_rate, out_rate) over a few blocks of a
// ramp, with the messages its creation printed.
struct Converted {
  std::string messages;
  std::vector<int16_t> out;
  int32_t use_linear = -1;
};

Converted convert(int32_t in_rate, int32_t out_rate, int32_t channels) {
  Converted r;
  res_test::StderrCapture err;
  NewResamplerState* s = RES_new_resampler_create(in_rate, out_rate, channels, 16, 0);
  r.messages = err.text();
  if (s == nullptr) {
    return r;
  }
  r.use_linear = s->use_linear;
  const int32_t frames = 160;
  std::vector<int16_t> in(static_cast<std::size_t>(frames * channels));
  std::vector<int16_t> out(static_cast<std::size_t>(4 * frames * channels));
  const FrameParams p{frames, in_rate, out_rate, 1};
  for (int block = 0; block < 4; ++block) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      in[i] = static_cast<int16_t>((block * 997 + static_cast<int>(i) * 131) % 20000 - 10000);
    }
    const int32_t n = RES_new_resampler_process_frame(s, in.data(), out.data(), &p);
    EXPECT_GE(n, 0);
    r.out.insert(r.out.end(), out.begin(), out.begin() + (n > 0 ? n * channels : 0));
  }
  RES_new_resampler_free(s);
  return r;
}

TEST(ExtShortArrays, LibraryIsTreatedAsAbsentForEveryMidPair) {
  struct Pair {
    int32_t in_rate, out_rate;
  } pairs[] = {{8000, 11025}, {16000, 44100}, {11025, 12000}, {22050, 48000}, {12000, 44100}};
  for (const Pair& pair : pairs) {
    for (int32_t channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(pair.in_rate) + " -> " + std::to_string(pair.out_rate) + ", " +
                   std::to_string(channels) + " ch");
      const Converted with_fixture = convert(pair.in_rate, pair.out_rate, channels);
      EXPECT_EQ(with_fixture.messages, kAbsentText);
      EXPECT_EQ(with_fixture.use_linear, 1);
      EXPECT_FALSE(res::ext_lib_is_open());
      EXPECT_FALSE(res_test::ext_library_mapped());
      for (const res::MidTableSymbol& sym : res::g_res_mid_symbols) {
        EXPECT_EQ(*sym.slot, nullptr) << sym.name;
      }

      // The same converter with no library to be found at all.
      res::testing::set_ext_lib_file_name("libmulo_RES_ext_not_installed.so");
      const Converted absent = convert(pair.in_rate, pair.out_rate, channels);
      res::testing::set_ext_lib_file_name(nullptr);
      EXPECT_EQ(absent.messages, kAbsentText);
      EXPECT_EQ(with_fixture.out, absent.out);
      EXPECT_FALSE(with_fixture.out.empty());
    }
  }
}

TEST(ExtShortArrays, PublicConverterProcessesWithTheFallback) {
  res_test::StderrCapture err;
  ResamplerHandle h = ZIR_Resampler_Create(8000, 11025, 1);
  ASSERT_NE(h, nullptr);
  std::vector<int16_t> in(80, 12000),
      out(static_cast<std::size_t>(ZIR_Resampler_GetMaxOutputNum(h, 80)));
  EXPECT_GT(ZIR_Resampler_Process(h, in.data(), 80, out.data()), 0);
  ZIR_Resampler_Destroy(h);
  EXPECT_NE(err.text().find("dlopen libmulo_res_ext.so failed"), std::string::npos);
}

}  // namespace
