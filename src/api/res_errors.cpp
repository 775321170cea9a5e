// SPDX-License-Identifier: MIT
// One line of text per result code. A new code is one more row here.
#include <iterator>

#include "mulo_res.h"

namespace {

// Pairs one result code with its text. The text points to a string literal, so a row owns nothing.
struct CodeText {
  int32_t code;
  const char* text;
};

// Row order is free, but each code may appear once, since the lookup stops at the first hit. Codes
// must be negative, because the lookup answers zero and above before it reads the table.
constexpr CodeText kCodeTexts[] = {
    {RES_ERR_NULL_HANDLE, "no converter (NULL handle or empty state)"},
    {RES_ERR_NULL_BUFFER, "input or output buffer is NULL"},
    {RES_ERR_INVALID_SAMPLES, "frame count outside 0..2048, or odd on two channels"},
    {RES_ERR_INVALID_CHANNELS, "channel count not supported"},
    {RES_ERR_INVALID_BIT_WIDTH, "bit width not 16, 18, 20 or 24"},
    {RES_ERR_PROCESS_FAIL, "output bound failed while processing"},
    {RES_ERR_NULL_POINTER, "handle, input or output pointer is NULL"},
    {RES_ERR_INVALID_ARG, "argument outside its range"},
    {RES_ERR_UNSUPPORTED_RATE, "rate not served at this quality"},
    {RES_ERR_UNSUPPORTED_RATIO, "rate pair's reduced ratio needs too large a filter table"},
    {RES_ERR_INVALID_QUALITY, "quality not ZIR_QUALITY_DEFAULT, _MEDIUM or _HIGH"},
    {RES_ERR_OUT_OF_MEMORY, "memory ran out"},
    {RES_ERR_NOT_ADJUSTABLE, "converter has no adjustable ratio (only MEDIUM and HIGH have one)"},
};

}  // namespace

extern "C" const char* ZIR_Resampler_StrError(int32_t code) {
  // Positive results can be frame counts from a process call, so they count as success here.
  if (code >= 0) {
    return "no error";
  }
  for (const CodeText& c : kCodeTexts) {
    if (c.code == code) {
      return c.text;
    }
  }
  // Negative codes without a row end here, so the caller always gets a printable string.
  return "unknown error";
}
