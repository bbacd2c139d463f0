// Numbers and literals, read byte by byte from the caller's text, never
// past `end`. A generic kernel: include inside an instruction set's
// translation unit only (see all_kernels.h).
#pragma once

#include <cstddef>
#include <cstring>

#include "json/chars.h"

namespace packspan::json::simd {
namespace {

inline const char* skipDigits(const char* p, const char* end) {
  while (p < end && isDigit(*p)) ++p;
  return p;
}

inline const char* skipWhitespace(const char* p, const char* end) {
  while (p < end && isWhitespace(*p)) ++p;
  return p;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? from `p`; nullptr when
// there is none. Every byte is read once, so that a number is never found
// empty in memory that changes as it is read.
inline const char* skipNumber(const char* p, const char* end) {
  if (*p == '-') ++p;
  if (p == end) return nullptr;
  const char lead = *p;
  if (!isDigit(lead)) return nullptr;
  p = lead == '0' ? p + 1 : skipDigits(p + 1, end);
  if (p < end && *p == '.') {
    ++p;
    if (p == end || !isDigit(*p)) return nullptr;
    p = skipDigits(p + 1, end);
  }
  if (p == end) return p;
  if (const char e = *p; e == 'e' || e == 'E') {
    ++p;
    if (p < end) {
      if (const char sign = *p; sign == '+' || sign == '-') ++p;
    }
    if (p == end || !isDigit(*p)) return nullptr;
    p = skipDigits(p + 1, end);
  }
  return p;
}

inline const char* skipWord(const char* p, const char* end, const char* word, std::size_t n) {
  return static_cast<std::size_t>(end - p) >= n && std::memcmp(p, word, n) == 0 ? p + n : nullptr;
}

// The number or literal at `p`; nullptr when there is none.
inline const char* skipScalarValue(const char* p, const char* end) {
  switch (*p) {
    case 't': return skipWord(p, end, "true", 4);
    case 'f': return skipWord(p, end, "false", 5);
    case 'n': return skipWord(p, end, "null", 4);
    default: return skipNumber(p, end);
  }
}

}  // namespace
}  // namespace packspan::json::simd
