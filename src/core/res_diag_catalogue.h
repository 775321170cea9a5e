// SPDX-License-Identifier: MIT
// Every diagnostic line the library writes, in one place: the function name,
// the line number and the text (a printf format) of each.
//
// The values are fixed, not derived from this source: hosts filter and count
// these lines by their exact text, so a name or a number must never follow a
// rename or a moved line of the code that writes it. The numbers are not
// line numbers of these files, and the names need not be functions that exist
// here. Change none of them; a new event gets an entry of its own.
#ifndef MULO_RES_CORE_DIAG_CATALOGUE_H
#define MULO_RES_CORE_DIAG_CATALOGUE_H

namespace res {

// Where a line says it comes from: "[Func]:<func> [Line]:<line>".
struct DiagSite {
  const char* func;
  int line;
};

struct DiagMessage {
  DiagSite site;
  const char* text;  // printf format, ending in a line feed
};

namespace msg {

// Output bound over the shared header (every converter of the defined routes).
inline constexpr DiagMessage kBoundRange{{"resampler_get_max_output_num_core", 1626},
                                         "error in_samps(%d/%d)\n"};
inline constexpr DiagMessage kBoundOddStereo{
    {"resampler_get_max_output_num_core", 1633},
    "resampler_get_max_output_num_core line[1633] error  in_samps(%d) chans(%d)\n"};

// Linear-interpolation converter.
inline constexpr DiagMessage kLinearNullHandle{
    {"RES_linear_src_get_max_output_num", 147},
    "RES_linear_src_get_max_output_num line[147] null handle\n"};

// Polyphase engine: the external library, the row choice, reconfiguration.
inline constexpr DiagMessage kExtLibOpen{
    {"resampler_open_ext_lib", 260},
    "dlopen libmulo_res_ext.so failed, unsupport extern resampler.\n"};
inline constexpr DiagMessage kNoRateRow{{"RES_ra_init_resampler_rat", 606},
                                        "srcinfoptr null, return.\n"};
inline constexpr DiagMessage kBadDivisor{{"RES_resample_config", 1468}, "divisor(%d) is wrong\n"};

// Integer-ratio engine: flush.
inline constexpr DiagMessage kRatioFlush{{"RES_resample2x_flush", 41},
                                         "histbuf memset_s fail, ret:0x%x\n"};

// A kernel's failed history move or (1:1 kernels) block copy; the site is
// the kernel's own, below.
inline constexpr const char kMemmoveFail[] = "memmove_s fail, ret:0x%x\n";
inline constexpr const char kMemcpyFail[] = "memcpy_s fail, ret:0x%x\n";

// Integer-ratio kernels, [RatioMode][channels - 1].
inline constexpr DiagSite kRatioKernel[7][2] = {
    {{"RES_resampler2x_mono1x1_process", 200}, {"RES_resampler_stereo1x1_process", 577}},
    {{"RES_resampler2x_mono1x2_process", 269}, {"RES_resampler_stereo1x2_process", 649}},
    {{"RES_resampler2x_mono2x1_process", 447}, {"RES_resampler_stereo2x1_process", 846}},
    {{"RES_resampler2x_mono1x4_process", 326}, {"RES_resampler_stereo1x4_process", 710}},
    {{"RES_resampler2x_mono4x1_process", 501}, {"RES_resampler_stereo4x1_process", 919}},
    {{"RES_resampler2x_mono1x6_process", 391}, {"RES_resampler_stereo1x6_process", 784}},
    {{"RES_resampler2x_mono6x1_process", 560}, {"RES_resampler_stereo6x1_process", 1002}},
};

// Polyphase kernels, [32-bit path][channels - 1].
inline constexpr DiagSite kPolyKernel[2][2] = {
    {{"RES_resampler_mono_process16", 1162}, {"RES_resampler_stereo_process16", 1073}},
    {{"RES_resampler_mono_process24", 1451}, {"RES_resampler_stereo_process24", 1314}},
};

// Host module: argument checks of res_create, in the order they run.
inline constexpr DiagMessage kOutRateLow{{"check_attr_out_rate", 39},
                                         " invalid input param out_rate(%d)\n"};
inline constexpr DiagMessage kOutRate{{"check_attr_out_rate", 34},
                                      " invalid input param out_rate(%d) \n"};
inline constexpr DiagMessage kChannels{{"check_attr", 66}, " invalid input param \n"};
inline constexpr DiagMessage kInRate{{"check_attr_in_rate", 52},
                                     " invalid input param in_rate(%d) \n"};
// A mode code that does not take the input rate, by mode code - 1.
inline constexpr DiagMessage kModeInRate[6] = {
    {{"resample1x2_check_in_rate", 81}, "invalid input param in_rate(%d) out_rate(%d)\n"},
    {{"resample2x1_check_in_rate", 102}, "invalid input param in_rate(%d) out_rate(%d)\n"},
    {{"resample1x4_check_in_rate", 91}, "invalid input param in_rate(%d) out_rate(%d)\n"},
    {{"resample4x1_check_in_rate", 112}, "invalid input param in_rate(%d) out_rate(%d)\n"},
    {{"get_out_samper_rate", 162}, " invalid input param in_rate(%d) out_rate(%d)\n"},
    {{"get_out_samper_rate", 155}, " invalid input param in_rate(%d) out_rate(%d)\n"},
};
// Every refusal of res_create ends with this line.
inline constexpr DiagMessage kRefusalTail{{"res_create", 184},
                                          "get_out_samper_rate fail outsamplerate(%d)\n"};

}  // namespace msg
}  // namespace res

#endif
