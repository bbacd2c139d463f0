// The AVX2 instruction set's UTF-8 check (Isa::Utf8Blocks, generic/utf8_check.h),
// after Keiser and Lemire, "Validating UTF-8 In Less Than One Instruction
// Per Byte" (2021). Every error that a byte shows with the byte before it
// is flagged by three table lookups: by the high and the low nibble of the
// byte before, and by the high nibble of the byte itself; the errors of
// longer sequences come from the leads two and three bytes back, which
// say which bytes must be continuations. A generic kernel: include inside
// a translation unit whose target region has AVX2, after <immintrin.h>.
#pragma once

#include <cstdint>

#include "json/simd/avx2/row.h"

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
constexpr Utf8Tables kUtf8;
constexpr Row kUtf8ByHighBefore = Row::lookup(kUtf8.byHighBefore), kUtf8ByLowBefore = Row::lookup(kUtf8.byLowBefore),
              kUtf8ByHigh = Row::lookup(kUtf8.byHigh), kThirdByteBelow = Row::repeat(0xE0 - 0x80),
              kFourthByteBelow = Row::repeat(0xF0 - 0x80);

// A byte above these starts a sequence longer than the bytes left, in
// the last three places of 32: from 0xF0 three from the end, from 0xE0
// two, from 0xC0 one; nowhere else (0xFF).
constexpr Row cutSequenceStarts() {
  Row row = Row::repeat(0xFF);
  row.bytes[29] = 0xF0 - 1;
  row.bytes[30] = 0xE0 - 1;
  row.bytes[31] = 0xC0 - 1;
  return row;
}
constexpr Row kCutBelow = cutSequenceStarts();

class Avx2Utf8Blocks {
 public:
  Avx2Utf8Blocks() : before_(_mm256_setzero_si256()), cut_(before_), errors_(before_) {}

  void add(const char* p) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    if (_mm256_testz_si256(_mm256_or_si256(lo, hi), kTopBit.load()) != 0) {
      // All ASCII: only a sequence cut by the block before is wrong.
      errors_ = _mm256_or_si256(errors_, cut_);
      cut_ = _mm256_setzero_si256();
      return;
    }
    errors_ = _mm256_or_si256(errors_, _mm256_or_si256(errors(lo, before_), errors(hi, lo)));
    cut_ = _mm256_subs_epu8(hi, kCutBelow.load());
    before_ = hi;
  }
  void end() { errors_ = _mm256_or_si256(errors_, cut_); }
  bool failed() const { return _mm256_testz_si256(errors_, errors_) == 0; }

 private:
  // The errors of the 32 bytes `v`, the 32 before them being `before`: a
  // byte that is not zero is an error.
  static __m256i errors(__m256i v, __m256i before) {
    // The 32 bytes one, two and three places back.
    const __m256i joined = _mm256_permute2x128_si256(before, v, 0x21);
    const __m256i back1 = _mm256_alignr_epi8(v, joined, 15);
    const __m256i back2 = _mm256_alignr_epi8(v, joined, 14);
    const __m256i back3 = _mm256_alignr_epi8(v, joined, 13);
    const __m256i pairs = _mm256_and_si256(lookupFlags(back1, kUtf8ByLowBefore, kUtf8ByHighBefore),
                                           _mm256_shuffle_epi8(kUtf8ByHigh.load(), highNibbles(v)));
    // A byte two places after a three- or four-byte lead, or three after a
    // four-byte lead, must be a continuation, after a continuation.
    const __m256i third = _mm256_subs_epu8(back2, kThirdByteBelow.load());
    const __m256i fourth = _mm256_subs_epu8(back3, kFourthByteBelow.load());
    const __m256i mustContinue = _mm256_and_si256(_mm256_or_si256(third, fourth), kTopBit.load());
    return _mm256_xor_si256(mustContinue, pairs);
  }

  __m256i before_;  // the last 32 bytes that were not all ASCII
  __m256i cut_;     // not zero where those end with a cut sequence
  __m256i errors_;
};

}  // namespace
}  // namespace packspan::json::simd
