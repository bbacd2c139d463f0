// The block loop built for AVX2: two 32-byte compares per character class
// and the in-string mask by one carry-less multiply. Everything below the
// target switch is compiled for those instructions; the standard headers
// are included above it, so none of their code is.
#include "package/validated_avx2.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#if PACKSPAN_HAVE_AVX2_SCAN

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,pclmul,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,pclmul,popcnt")
#endif

#include "package/validated_scan.h"

namespace packspan::package {

namespace {

struct Avx2 {
  static Block classify(const char* p) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    // '[' and '{', ']' and '}' differ only in bit 0x20.
    const __m256i caseBit = _mm256_set1_epi8(0x20);
    const __m256i loFolded = _mm256_or_si256(lo, caseBit);
    const __m256i hiFolded = _mm256_or_si256(hi, caseBit);
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i open = _mm256_set1_epi8('{');
    const __m256i close = _mm256_set1_epi8('}');
    Block b;
    b.quote = bits(_mm256_cmpeq_epi8(lo, quote), _mm256_cmpeq_epi8(hi, quote));
    b.backslash = bits(_mm256_cmpeq_epi8(lo, backslash), _mm256_cmpeq_epi8(hi, backslash));
    b.open = bits(_mm256_cmpeq_epi8(loFolded, open), _mm256_cmpeq_epi8(hiFolded, open));
    b.close = bits(_mm256_cmpeq_epi8(loFolded, close), _mm256_cmpeq_epi8(hiFolded, close));
    return b;
  }

  static std::uint64_t bits(__m256i low, __m256i high) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }

  // Multiplying by all ones without carries xors every bit into all the
  // bits above it.
  static std::uint64_t prefixXor(std::uint64_t x) {
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }

  static int popcount(std::uint64_t x) { return __builtin_popcountll(x); }
};

}  // namespace

std::size_t skipContainerAvx2(std::string_view text, std::size_t pos) { return scanContainer<Avx2>(text, pos); }

}  // namespace packspan::package

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // PACKSPAN_HAVE_AVX2_SCAN
