// Character classes of JSON text: one table for the whitespace, digit, hex
// digit and delimiter tests of every reader, and the search for the bytes
// that end a run of plain string bytes.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace packspan::json {

enum CharClass : std::uint8_t {
  kWhitespace = 1,  // ' ' '\t' '\n' '\r'
  kDigit = 2,       // '0'..'9'
  kHexDigit = 4,    // '0'..'9' 'a'..'f' 'A'..'F'
  kDelimiter = 8,   // a byte that may follow a number or literal inside a container: whitespace , : [ ] { } "
};

struct CharClasses {
  std::uint8_t of[256] = {};
  constexpr CharClasses() {
    for (const char ws : {' ', '\t', '\n', '\r'}) of[static_cast<unsigned char>(ws)] = kWhitespace | kDelimiter;
    for (const char d : {',', ':', '[', ']', '{', '}', '"'}) of[static_cast<unsigned char>(d)] = kDelimiter;
    for (int d = '0'; d <= '9'; ++d) of[d] = kDigit | kHexDigit;
    for (int h = 'a'; h <= 'f'; ++h) of[h] = kHexDigit;
    for (int h = 'A'; h <= 'F'; ++h) of[h] = kHexDigit;
  }
};
inline constexpr CharClasses kCharClasses;

inline bool isClass(char c, CharClass cls) { return (kCharClasses.of[static_cast<unsigned char>(c)] & cls) != 0; }
inline bool isWhitespace(char c) { return isClass(c, kWhitespace); }
inline bool isDigit(char c) { return isClass(c, kDigit); }
inline bool isHexDigit(char c) { return isClass(c, kHexDigit); }
inline bool isDelimiter(char c) { return isClass(c, kDelimiter); }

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
