// A byte's classes outside strings by two 16-entry table lookups, one by
// its low nibble and one by its high: its flags are those of its two
// nibbles, anded, so each flag is one rectangle of (high nibble, low
// nibble). The instruction sets with a 16-byte table lookup (AVX2's
// pshufb, NEON's tbl) classify so; include inside their translation units.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace packspan::json::simd {
namespace {

struct NibbleRectangles {
  std::uint8_t byLow[16] = {};
  std::uint8_t byHigh[16] = {};
  constexpr void add(std::uint8_t flag, std::initializer_list<int> highs, std::initializer_list<int> lows) {
    for (const int h : highs) byHigh[h] |= flag;
    for (const int l : lows) byLow[l] |= flag;
  }
};

// A byte's classes as flags. Bytes from 0x80 have none.
constexpr std::uint8_t kSpaceFlag = 1, kTabLikeFlag = 2, kQuoteFlag = 4, kColonFlag = 8, kCommaFlag = 16,
                       kBracketFlag = 32, kBackslashFlag = 64, kControlFlag = 128;
struct NibbleTables : NibbleRectangles {
  constexpr NibbleTables() {
    add(kSpaceFlag, {0x2}, {0x0});
    add(kTabLikeFlag, {0x0}, {0x9, 0xA, 0xD});  // \t \n \r
    add(kQuoteFlag, {0x2}, {0x2});
    add(kColonFlag, {0x3}, {0xA});
    add(kCommaFlag, {0x2}, {0xC});
    add(kBracketFlag, {0x5, 0x7}, {0xB, 0xD});  // [ ] { }
    add(kBackslashFlag, {0x5}, {0xC});
    add(kControlFlag, {0x0, 0x1}, {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF});
  }
};
constexpr NibbleTables kNibbles;

// The bit planes of the classes that matter outside strings, and of
// backslashes: none 000, whitespace 001, quote 010, colon 011, comma 100,
// bracket 101, backslash 110 (planes 2, 1, 0). A byte is in a plane when it
// has any of the plane's flags.
constexpr std::uint8_t kPlane0Flags = kSpaceFlag | kTabLikeFlag | kColonFlag | kBracketFlag,
                       kPlane1Flags = kQuoteFlag | kColonFlag | kBackslashFlag,
                       kPlane2Flags = kCommaFlag | kBracketFlag | kBackslashFlag;

// The classes of bytes after a backslash (EscapeClasses) as flags: four
// for the bytes that complete an escape by themselves, `"` `\` `/` `b` `f`
// `n` `r` `t`, two for the hex digits, one for `u`.
constexpr std::uint8_t kSimpleEscapeFlags = 0x0F, kHexFlags = 0x30, kUFlag = 0x40;
struct EscapeNibbleTables : NibbleRectangles {
  constexpr EscapeNibbleTables() {
    add(0x01, {0x2}, {0x2, 0xF});                                          // " /
    add(0x02, {0x5}, {0xC});                                               // backslash
    add(0x04, {0x6}, {0x2, 0x6, 0xE});                                     // b f n
    add(0x08, {0x7}, {0x2, 0x4});                                          // r t
    add(0x10, {0x3}, {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9});  // 0-9
    add(0x20, {0x4, 0x6}, {0x1, 0x2, 0x3, 0x4, 0x5, 0x6});                 // A-F a-f
    add(kUFlag, {0x7}, {0x5});
  }
};

}  // namespace
}  // namespace packspan::json::simd
