// The three nibble tables of the block UTF-8 check, after Keiser and
// Lemire, "Validating UTF-8 In Less Than One Instruction Per Byte" (2021),
// shared by the instruction sets with a 16-byte table lookup (AVX2's
// pshufb, NEON's tbl); include inside their translation units.
#pragma once

#include <cstdint>

namespace packspan::json::simd {
namespace {

// What a byte and the one before it can show, one bit each; a pair is an
// error when the three lookups agree on one of them (the byte before's
// high and low nibble, the byte's high nibble).
constexpr std::uint8_t kTooShort = 1 << 0;          // a lead, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;           // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;         // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;          // F4 90..BF, F5..FF 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;         // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;         // C0 or C1, then a continuation
constexpr std::uint8_t kTooLarge1000 = 1 << 6;      // F5..FF 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;         // F0 80..8F
constexpr std::uint8_t kTwoContinuations = 1 << 7;  // a continuation after a continuation: right only inside a sequence
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;  // whatever the low nibble

struct Utf8Tables {
  std::uint8_t byHighBefore[16] = {}, byLowBefore[16] = {}, byHigh[16] = {};
  constexpr Utf8Tables() {
    for (int h = 0x0; h <= 0x7; ++h) byHighBefore[h] = kTooLong;
    for (int h = 0x8; h <= 0xB; ++h) byHighBefore[h] = kTwoContinuations;
    byHighBefore[0xC] = kTooShort | kOverlong2;
    byHighBefore[0xD] = kTooShort;
    byHighBefore[0xE] = kTooShort | kOverlong3 | kSurrogate;
    byHighBefore[0xF] = kTooShort | kTooLarge | kTooLarge1000 | kOverlong4;

    byLowBefore[0x0] = kCarry | kOverlong3 | kOverlong2 | kOverlong4;
    byLowBefore[0x1] = kCarry | kOverlong2;
    byLowBefore[0x2] = byLowBefore[0x3] = kCarry;
    byLowBefore[0x4] = kCarry | kTooLarge;
    for (int l = 0x5; l <= 0xF; ++l) byLowBefore[l] = kCarry | kTooLarge | kTooLarge1000;
    byLowBefore[0xD] |= kSurrogate;

    for (int h = 0x0; h <= 0x7; ++h) byHigh[h] = kTooShort;
    byHigh[0x8] = kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4;
    byHigh[0x9] = kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge;
    byHigh[0xA] = byHigh[0xB] = kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge;
    for (int h = 0xC; h <= 0xF; ++h) byHigh[h] = kTooShort;
  }
};

}  // namespace
}  // namespace packspan::json::simd
