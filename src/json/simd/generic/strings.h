// Strings: escapes, the mask of the bytes inside strings that every block
// loop shares, and the token-by-token read of one string. A generic
// kernel: include inside an instruction set's translation unit only.
#pragma once

#include <concepts>
#include <cstdint>

#include "json/chars.h"

namespace packspan::json::simd {
namespace {

// 1: an escape that needs nothing more, 2: `u`, which needs four hex digits.
struct EscapeTable {
  std::uint8_t c[256] = {};
  constexpr EscapeTable() {
    for (const char e : {'"', '\\', '/', 'b', 'f', 'n', 'r', 't'}) c[static_cast<unsigned char>(e)] = 1;
    c[static_cast<unsigned char>('u')] = 2;
  }
};
constexpr EscapeTable kEscapes;

inline bool fourHexDigits(const char* p) {
  return isHexDigit(p[0]) && isHexDigit(p[1]) && isHexDigit(p[2]) && isHexDigit(p[3]);
}

constexpr std::uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAull;

// The bytes that a backslash escapes and that are not backslashes
// themselves: the byte after each run of backslashes of odd length. The
// backslashes inside a run escape each other in pairs. `carry` (0 or 1)
// says the block's first byte is escaped by the block before; it is set
// for the next block.
inline std::uint64_t escapedBytes(std::uint64_t backslash, std::uint64_t& carry) {
  const std::uint64_t escapes = backslash & ~carry;  // an escaped first byte escapes nothing
  const std::uint64_t starts = escapes & ~(escapes << 1);
  // Adding a run's first bit to the run carries to the byte after it;
  // that byte's parity against the start's gives the run length's.
  const std::uint64_t evenEnds = (escapes + (starts & ~kOddBits)) & ~escapes;
  std::uint64_t oddSum = 0;
  const bool out = __builtin_add_overflow(escapes, starts & kOddBits, &oddSum);
  const std::uint64_t oddEnds = oddSum & ~escapes;
  const std::uint64_t escaped = (evenEnds & kOddBits) | (oddEnds & ~kOddBits) | carry;
  carry = out ? 1 : 0;  // a run from an odd position through bit 63 has odd length
  return escaped;
}

// The escaped bytes of `escaped` (bits of the block whose bytes are
// `bytes`, at `block` in the caller's text) that do not make a valid
// escape; a `u` needs four hex digits after it.
inline std::uint64_t badEscapes(std::uint64_t escaped, const char* bytes, const char* block, const char* end) {
  std::uint64_t bad = 0;
  for (; escaped != 0; escaped &= escaped - 1) {
    const int i = __builtin_ctzll(escaped);
    const std::uint8_t kind = kEscapes.c[static_cast<unsigned char>(bytes[i])];
    if (kind == 1) continue;
    const char* hex = block + i + 1;
    if (kind == 0 || end - hex < 4 || !fourHexDigits(hex)) bad |= std::uint64_t{1} << i;
  }
  return bad;
}

// What each byte of a block makes after a backslash: `simple`, the bytes
// that complete an escape by themselves (`"` `\` `/` `b` `f` `n` `r` `t`),
// `u`, and `hex`, the hex digits.
struct EscapeClasses {
  std::uint64_t simple, u, hex;
};

// The bytes that, escaped, make a valid escape with what follows them in the
// block: a `u` needs its four hex digits there.
inline std::uint64_t validEscapes(const EscapeClasses& c) {
  return c.simple | (c.u & (c.hex >> 1) & (c.hex >> 2) & (c.hex >> 3) & (c.hex >> 4));
}

// Whether the instruction set classifies the 64 bytes of a block for
// escapes all at once: `Isa::escapeClasses(bytes)`. Then only the escaped
// bytes that validEscapes leaves out (a `u` near the block's end, or an
// error) are looked at one by one.
template <class Isa>
concept ClassifiesEscapes = requires(const char* bytes) {
  { Isa::escapeClasses(bytes) } -> std::same_as<EscapeClasses>;
};

// Which bytes of each block lie inside strings, block after block: the
// escaped bytes from the backslashes, then, from the quotes left, the bytes
// from each opening quote up to the one before its closing quote.
// `Isa::prefixXor(x)` sets bit i when an odd number of bits 0..i of x are.
template <class Isa>
struct StringMask {
  std::uint64_t escapeCarry = 0;  // the block's first byte is escaped
  std::uint64_t stringCarry = 0;  // all ones when the block starts inside a string

  std::uint64_t escaped(std::uint64_t backslashes) {
    // Most blocks have no backslash: that path is laid out straight.
    if ((backslashes | escapeCarry) == 0) [[likely]] return 0;
    return escapedBytes(backslashes, escapeCarry);
  }
  bool startsInString() const { return stringCarry != 0; }
  // `quotes`: the block's unescaped quotes.
  std::uint64_t inString(std::uint64_t quotes) {
    const std::uint64_t in = Isa::prefixXor(quotes) ^ stringCarry;
    stringCarry = static_cast<std::uint64_t>(static_cast<std::int64_t>(in) >> 63);
    return in;
  }
};

// From just after the opening quote to just after the closing one; nullptr
// when the string is malformed or not complete before `end`.
// `Isa::findStringSpecial(p, end)` finds the first quote, backslash or
// control character in [p, end), or `end`.
template <class Isa>
inline const char* skipStringBody(const char* p, const char* end) {
  for (;;) {
    p = Isa::findStringSpecial(p, end);
    if (p == end) return nullptr;
    if (*p == '"') return p + 1;
    if (*p != '\\' || end - p < 2) return nullptr;  // a control character, or cut
    const std::uint8_t kind = kEscapes.c[static_cast<unsigned char>(p[1])];
    if (kind == 0) return nullptr;
    if (kind == 2) {
      if (end - p < 6 || !fourHexDigits(p + 2)) return nullptr;
      p += 6;
    } else {
      p += 2;
    }
  }
}

}  // namespace
}  // namespace packspan::json::simd
