// fastSkipValue's block loop built for AVX2: two 32-byte compares per
// character class, whitespace by one table lookup, and the in-string mask
// by one carry-less multiply. Everything below the target switch is
// compiled for those instructions; the standard headers are included above
// it, so none of their code is.
#include "json/fast_skip_avx2.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if PACKSPAN_HAVE_AVX2_SKIP

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,pclmul,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,pclmul,bmi,bmi2")
#endif

#include "json/fast_skip_blocks.h"

namespace packspan::json {
namespace {

struct Avx2 {
  class Block {
   public:
    explicit Block(const char* p)
        : lo_(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))),
          hi_(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))) {}
    std::uint64_t quotes() const { return equal('"'); }
    std::uint64_t backslashes() const { return equal('\\'); }
    std::uint64_t colons() const { return equal(':'); }
    std::uint64_t commas() const { return equal(','); }
    std::uint64_t controls() const {
      const __m256i top = _mm256_set1_epi8(0x1F);
      return bits(_mm256_cmpeq_epi8(_mm256_min_epu8(lo_, top), lo_), _mm256_cmpeq_epi8(_mm256_min_epu8(hi_, top), hi_));
    }
    // The byte's low nibble picks the one whitespace byte it could be;
    // bytes from 0x80 look up 0, which none of them equals.
    std::uint64_t whitespace() const {
      const __m256i table = _mm256_setr_epi8(' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', -1, -1, '\r', -1, -1,
                                             ' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', -1, -1, '\r', -1, -1);
      return bits(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, lo_), lo_),
                  _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, hi_), hi_));
    }
    // `[` `]` are `{` `}` without bit 0x20.
    std::uint64_t brackets() const {
      const __m256i fold = _mm256_set1_epi8(0x20);
      const __m256i open = _mm256_set1_epi8('{');
      const __m256i close = _mm256_set1_epi8('}');
      const __m256i lo = _mm256_or_si256(lo_, fold), hi = _mm256_or_si256(hi_, fold);
      return bits(_mm256_or_si256(_mm256_cmpeq_epi8(lo, open), _mm256_cmpeq_epi8(lo, close)),
                  _mm256_or_si256(_mm256_cmpeq_epi8(hi, open), _mm256_cmpeq_epi8(hi, close)));
    }

   private:
    static std::uint64_t bits(__m256i low, __m256i high) {
      return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
             std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
    }
    std::uint64_t equal(char c) const {
      const __m256i wanted = _mm256_set1_epi8(c);
      return bits(_mm256_cmpeq_epi8(lo_, wanted), _mm256_cmpeq_epi8(hi_, wanted));
    }

    __m256i lo_, hi_;
  };

  // Multiplying by all ones without carries xors every bit into all the
  // bits above it.
  static std::uint64_t prefixXor(std::uint64_t x) {
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }
};

}  // namespace

const char* skipContainerAvx2(const char* p, const char* end) { return skipContainerBlocks<Avx2>(p, end); }

}  // namespace packspan::json

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // PACKSPAN_HAVE_AVX2_SKIP
