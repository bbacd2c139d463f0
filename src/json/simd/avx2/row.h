// The 32-byte constants of the AVX2 instruction set's kernels (isa.h,
// utf8.h), and the nibble lookup that both make. A generic kernel: include inside a translation unit whose
// target region has AVX2, after <immintrin.h>.
#pragma once

#include <cstdint>

namespace packspan::json::simd {
namespace {

// 32 bytes to work with, kept in memory: load() hides the value from
// the compiler, which would otherwise make it anew from an immediate
// (three instructions) at every use.
struct alignas(32) Row {
  std::uint8_t bytes[32] = {};

  static constexpr Row repeat(std::uint8_t byte) {
    Row row;
    for (std::uint8_t& b : row.bytes) b = byte;
    return row;
  }
  // A table for _mm256_shuffle_epi8, which looks up each 16-byte lane.
  static constexpr Row lookup(const std::uint8_t (&table)[16]) {
    Row row;
    for (int i = 0; i < 32; ++i) row.bytes[i] = table[i % 16];
    return row;
  }
  __m256i load() const {
    __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
#if !defined(PACKSPAN_EMULATED_INTRINSICS)  // an emulated vector is no register
    asm("" : "+x"(v));
#endif
    return v;
  }
};

constexpr Row kLowNibble = Row::repeat(0x0F), kTopBit = Row::repeat(0x80);

// Each byte's high nibble.
inline __m256i highNibbles(__m256i v) { return _mm256_and_si256(_mm256_srli_epi16(v, 4), kLowNibble.load()); }

// Each byte's flags from the tables by its low and by its high nibble.
inline __m256i lookupFlags(__m256i v, const Row& byLow, const Row& byHigh) {
  const __m256i low = _mm256_and_si256(v, kLowNibble.load());
  return _mm256_and_si256(_mm256_shuffle_epi8(byLow.load(), low), _mm256_shuffle_epi8(byHigh.load(), highNibbles(v)));
}

}  // namespace
}  // namespace packspan::json::simd
