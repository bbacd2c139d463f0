// The NEON search for the end of a run of plain string bytes, 16 bytes at
// a time: the scalar reader's on AArch64 (json/simd/string_scan.h), and the
// neon kernels' (Isa::findStringSpecial), whose translation units include
// it before their target region, as its code has external linkage.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "json/chars.h"

namespace packspan::json::simd::neon {

// The first quote, backslash or control character in [p, end), 16 bytes at
// a time where there are as many; `end` when there is none. The narrowing
// shift leaves four bits of each byte's mask, in order.
inline const char* findStringSpecial(const char* p, const char* end) {
  for (; end - p >= 16; p += 16) {
    const uint8x16_t v = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
    const uint8x16_t hits =
        vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8('"')), vceqq_u8(v, vdupq_n_u8('\\'))), vcltq_u8(v, vdupq_n_u8(0x20)));
    const std::uint64_t nibbles = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(hits), 4)), 0);
    if (nibbles != 0) return p + __builtin_ctzll(nibbles) / 4;
  }
  return findStringSpecialBytes(p, end);
}

}  // namespace packspan::json::simd::neon
