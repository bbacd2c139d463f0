// The SSE2 search for the end of a run of plain string bytes, 16 bytes at
// a time: the scalar reader's where the compiler may use SSE2
// (json/simd/string_scan.h), and the sse2, avx2 and avx512 kernels'
// (Isa::findStringSpecial), whose translation units include it before
// their target region, as its code has external linkage.
#pragma once

#include <emmintrin.h>

#include "json/chars.h"

namespace packspan::json::simd::sse2 {

// The first quote, backslash or control character in [p, end), 16 bytes at
// a time where there are as many; `end` when there is none.
inline const char* findStringSpecial(const char* p, const char* end) {
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                     _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
  return findStringSpecialBytes(p, end);
}

}  // namespace packspan::json::simd::sse2
