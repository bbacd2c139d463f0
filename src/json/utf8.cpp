/*
 * Checks UTF-8, encodes code points, and converts possibly ill-formed bytes to clean UTF-8 or to
 * UTF-16. The conversions walk the bytes by utf8SequenceLength, where 0 means ill-formed;
 * maximalSubpart then says how far to move on for one U+FFFD. Both UTF-16 functions share one
 * walk, so the length counted by the first is what the second writes.
 */
#include "json/utf8.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace packspan::json {
namespace {

// The number of bytes of a maximal prefix of an ill-formed sequence, so that
// lossy decoding replaces it by one U+FFFD (the "maximal subpart" practice).
std::size_t maximalSubpart(const unsigned char* p, std::size_t avail) {
  // Needs at least one byte. The result is at least 1, so the loops that add it to their index
  // always advance.
  const unsigned char b0 = p[0];
  // Bounds of the second byte, narrowed below for four leads: after 0xE0 and 0xF0 to exclude
  // overlong forms, after 0xED surrogates, after 0xF4 values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  std::size_t need;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t i = 1;
  while (i < need && i < avail) {
    const unsigned char b = p[i];
    if (b < lo || b > hi) break;
    // Only the second byte has special bounds. F0 9F 92 41 gives 3, so `A` survives; E0 80 gives
    // 1, and the 80 is then replaced on its own.
    lo = 0x80;
    hi = 0xBF;
    ++i;
  }
  return i;
}

}  // namespace

// The step skips nothing, which leaves every byte to the sequence check.
std::size_t findInvalidUtf8(std::string_view text) {
  return findInvalidUtf8By(text, [](const unsigned char*, std::size_t i, std::size_t) { return i; });
}

// Encodes `cp` without a range check, so surrogate pairs must be joined beforehand. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void appendCodePoint(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void appendLossyUtf8(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t len = utf8SequenceLength(p + i, n - i);
    if (len != 0) {
      out.append(bytes.data() + i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += maximalSubpart(p + i, n - i);
    }
  }
}

namespace {

// Calls `ascii(bytes, count)` for each run of ASCII of `bytes` (one code
// unit a byte) and `unit(u)` for each UTF-16 code unit of the rest, each
// ill-formed sequence read as U+FFFD.
template <class Ascii, class Unit>
void forEachUtf16Unit(std::string_view bytes, const Ascii& ascii, const Unit& unit) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = i;
    // Tests eight bytes at once for a top bit; the mask is the same in every byte, so byte order
    // does not matter. The loop after it finds the exact end of the run.
    for (std::uint64_t word; run + 8 <= n; run += 8) {
      std::memcpy(&word, p + run, 8);
      if (word & 0x8080808080808080ull) break;
    }
    while (run < n && p[run] < 0x80) ++run;
    if (run > i) {
      ascii(p + i, run - i);
      i = run;
      continue;
    }
    const std::size_t len = utf8SequenceLength(p + i, n - i);
    if (len == 0) {
      unit(char16_t{0xFFFD});
      i += maximalSubpart(p + i, n - i);
      continue;
    }
    // Drops the length bits of the lead: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. A
    // length of 1 cannot get here, as ASCII was taken above.
    std::uint32_t cp = p[i] & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    if (cp >= 0x10000) {
      // U+1F600 gives 0xD800 + 0x3D = D83D, then 0xDC00 + 0x200 = DE00. The low half needs no
      // subtraction, since 0x10000 has its low ten bits clear.
      unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      unit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      unit(static_cast<char16_t>(cp));
    }
    i += len;
  }
}

}  // namespace

std::size_t utf16Length(std::string_view bytes) {
  std::size_t units = 0;
  forEachUtf16Unit(
      bytes, [&](const unsigned char*, std::size_t count) { units += count; }, [&](char16_t) { ++units; });
  return units;
}

// `out` must have room for utf16Length(bytes) units. No terminator is written; the result points
// just past the last unit.
char16_t* writeUtf16(std::string_view bytes, char16_t* out) {
  forEachUtf16Unit(
      bytes,
      [&](const unsigned char* run, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) out[k] = run[k];
        out += count;
      },
      [&](char16_t u) { *out++ = u; });
  return out;
}

}  // namespace packspan::json
