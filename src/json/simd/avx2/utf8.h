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
#include "json/simd/generic/utf8_nibbles.h"

namespace packspan::json::simd {
namespace {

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
