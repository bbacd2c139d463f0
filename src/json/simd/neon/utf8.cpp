/*
 * Runs the sequence-by-sequence check of findInvalidUtf8By with a NEON step that passes over 32
 * bytes at once while their largest byte stays below 0x80.
 */
#include "json/simd/neon/utf8.h"

#include "json/simd/kernels.h"

#if PACKSPAN_SIMD_AARCH64

#include <arm_neon.h>

#include "json/utf8.h"

namespace packspan::json::simd::neon {

std::size_t findInvalidUtf8(std::string_view text) {
  return findInvalidUtf8By(text, [](const unsigned char* p, std::size_t i, std::size_t n) {
    while (i + 32 <= n) {
      if (vmaxvq_u8(vorrq_u8(vld1q_u8(p + i), vld1q_u8(p + i + 16))) >= 0x80) break;
      i += 32;
    }
    return i;
  });
}

}  // namespace packspan::json::simd::neon

#endif  // PACKSPAN_SIMD_AARCH64
