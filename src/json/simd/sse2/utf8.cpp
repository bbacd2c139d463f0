/*
 * Gives findInvalidUtf8By an SSE2 step over ASCII, 32 bytes at a time. The step stops before a
 * piece with a high byte or a shorter tail, so its index may still stand on ASCII.
 */
#include "json/simd/sse2/utf8.h"

#include "json/simd/kernels.h"

#if PACKSPAN_SIMD_X86_64

#include <emmintrin.h>

#include "json/utf8.h"

namespace packspan::json::simd::sse2 {

std::size_t findInvalidUtf8(std::string_view text) {
  return findInvalidUtf8By(text, [](const unsigned char* p, std::size_t i, std::size_t n) {
    while (i + 32 <= n) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
      if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) break;
      i += 32;
    }
    return i;
  });
}

}  // namespace packspan::json::simd::sse2

#endif  // PACKSPAN_SIMD_X86_64
