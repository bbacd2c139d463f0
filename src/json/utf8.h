#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace packspan::json {

// Offset of the first byte of the first ill-formed UTF-8 sequence (no
// overlong forms, no encoded surrogates, nothing above U+10FFFF), or
// text.size() when the whole text is valid.
std::size_t findInvalidUtf8(std::string_view text);

// Length of the well-formed sequence at `p` (1 to 4), or 0 when the bytes
// there do not start one (Unicode Table 3-7).
inline std::size_t utf8SequenceLength(const unsigned char* p, std::size_t avail) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  auto inRange = [&](std::size_t i, unsigned char lo, unsigned char hi) {
    return i < avail && p[i] >= lo && p[i] <= hi;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) return inRange(1, 0x80, 0xBF) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    return inRange(1, lo, hi) && inRange(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return inRange(1, lo, hi) && inRange(2, 0x80, 0xBF) && inRange(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// findInvalidUtf8, sequence by sequence, where `asciiRun(p, i, n)` first
// passes over what it can of a run of ASCII at offset i of the n bytes at
// p, by wider loads than a word (json/simd/sse2/utf8.h), and returns where
// it stopped; the rest of the run goes 8 bytes at a time.
template <class AsciiRun>
std::size_t findInvalidUtf8By(std::string_view text, AsciiRun asciiRun) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    i = asciiRun(p, i, n);
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = utf8SequenceLength(p + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  return n;
}

// Writes `count` UTF-16 code units at `out` as UTF-8, as the JavaScript
// runtime converts a string: an unpaired surrogate becomes U+FFFD. At most
// three bytes per unit; gives the end of what was written.
inline char* writeUtf8(const char16_t* units, std::size_t count, char* out) {
  for (std::size_t i = 0; i < count; ++i) {
    // Four ASCII units at a time, as most are.
    while (i + 4 <= count) {
      std::uint64_t four;
      std::memcpy(&four, units + i, 8);
      if ((four & 0xFF80FF80FF80FF80ull) != 0) break;
      out[0] = static_cast<char>(four);
      out[1] = static_cast<char>(four >> 16);
      out[2] = static_cast<char>(four >> 32);
      out[3] = static_cast<char>(four >> 48);
      out += 4;
      i += 4;
    }
    if (i >= count) break;
    std::uint32_t c = units[i];
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
      continue;
    }
    if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
        continue;
      }
      c = 0xFFFD;
    }
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Appends the UTF-8 encoding of the code point `cp` (at most U+10FFFF).
void appendCodePoint(std::uint32_t cp, std::string& out);

// Appends `bytes` to `out`, each ill-formed sequence replaced by U+FFFD.
void appendLossyUtf8(std::string_view bytes, std::string& out);

// The number of UTF-16 code units of `bytes`, each ill-formed sequence read
// as U+FFFD; and those units, written at `out`, which has room for them
// (the end of what was written is returned).
std::size_t utf16Length(std::string_view bytes);
char16_t* writeUtf16(std::string_view bytes, char16_t* out);

}  // namespace packspan::json
