// SPDX-License-Identifier: MIT
// The converters the quality report compares: this library through its public
// interface, and the peers built from their distribution packages. Every one
// takes and returns mono 16-bit samples in blocks, as a streaming user would.
#ifndef MULO_RES_QUALITY_CONVERTERS_H
#define MULO_RES_QUALITY_CONVERTERS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quality {

enum class ConverterId {
  kOurs,
  kOursMedium,  // ZIR_Resampler_CreateEx with ZIR_QUALITY_MEDIUM
  kOursHigh,    // ZIR_Resampler_CreateEx with ZIR_QUALITY_HIGH
  kSrcSincFastest,
  kSrcLinear,
  kSpeex2,
  kSpeex4,
  kSoxrQuick,
  kSoxrHigh,
  // Exact band-limited conversion of the periodic test tones (not of pulses):
  // the floor of the measures. Measured by default, shown only as the floor.
  kIdeal,
};

inline constexpr ConverterId kAllConverters[] = {
    ConverterId::kOurs,           ConverterId::kOursMedium, ConverterId::kOursHigh,
    ConverterId::kSrcSincFastest, ConverterId::kSrcLinear,  ConverterId::kSpeex2,
    ConverterId::kSpeex4,         ConverterId::kSoxrQuick,  ConverterId::kSoxrHigh,
    ConverterId::kIdeal,
};

// Short key used in the CSV/JSON files ("ours", "src_fastest", ...).
const char* converter_key(ConverterId id);
// Human-readable name with the setting ("libsamplerate SRC_SINC_FASTEST", ...).
const char* converter_label(ConverterId id);
bool converter_from_key(const std::string& key, ConverterId* id);

// One open conversion stream.
class Stream {
 public:
  virtual ~Stream() = default;
  // Converts in[0..n) and appends the output frames to *out. Returns false
  // (with a reason in *error) when the converter reports a failure.
  virtual bool process(const int16_t* in, uint32_t n, std::vector<int16_t>* out,
                       std::string* error) = 0;
};

// Opens a mono stream for the pair. Returns nullptr when the converter does not
// offer the pair, with the reason in *why ("not available" for this library's
// refusals).
std::unique_ptr<Stream> open_stream(ConverterId id, int32_t in_rate, int32_t out_rate,
                                    std::string* why);

// Rounds a float sample in [-1, 1) scaling to 16 bits, to nearest, saturating.
int16_t to_int16(float v);

}  // namespace quality

#endif
