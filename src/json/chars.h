// Character classes of JSON text: the whitespace, digit, hex digit and
// delimiter tests of every reader, and the byte-by-byte search for the
// bytes that end a run of plain string bytes (json/simd/string_scan.h
// has the search that the readers call).
#pragma once

#include <cstdint>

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

// The first quote, backslash or control character in [p, end), byte by
// byte; `end` when there is none.
inline const char* findStringSpecialBytes(const char* p, const char* end) {
  while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

}  // namespace packspan::json
