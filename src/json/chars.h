// Character classes of JSON text: the whitespace, digit, hex digit and
// delimiter tests of every reader, and the search for the bytes that end a
// run of plain string bytes.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace packspan::json {

// Whitespace and digits by compares, which compile to a range and bit test
// without a load; the table of the other classes is built from them.
constexpr bool isWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
constexpr bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

enum CharClass : std::uint8_t {
  kHexDigit = 1,   // '0'..'9' 'a'..'f' 'A'..'F'
  kDelimiter = 2,  // a byte that may follow a number or literal inside a container: whitespace , : [ ] { } "
};

struct CharClasses {
  std::uint8_t of[256] = {};
  constexpr CharClasses() {
    for (int c = 0; c < 256; ++c) {
      const auto ch = static_cast<char>(c);
      if (isDigit(ch) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) of[c] |= kHexDigit;
      if (isWhitespace(ch)) of[c] |= kDelimiter;
    }
    for (const char d : {',', ':', '[', ']', '{', '}', '"'}) of[static_cast<unsigned char>(d)] |= kDelimiter;
  }
};
inline constexpr CharClasses kCharClasses;

inline bool isHexDigit(char c) { return (kCharClasses.of[static_cast<unsigned char>(c)] & kHexDigit) != 0; }
inline bool isDelimiter(char c) { return (kCharClasses.of[static_cast<unsigned char>(c)] & kDelimiter) != 0; }

// The first quote, backslash or control character in [p, end), 16 bytes at
// a time where there are as many; `end` when there is none.
inline const char* findStringSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                     _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

}  // namespace packspan::json
