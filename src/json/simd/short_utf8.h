// The UTF-8 check of short texts (json/fast_skip.h), chosen when it is
// compiled: with runs of ASCII passed over by SSE2 where the compiler may
// use it (sse2/utf8.h) or by NEON on AArch64 (neon/utf8.h), else sequence
// by sequence (json/utf8.h). Longer texts go to the kernels' block check,
// chosen at run time.
#pragma once

#include <cstddef>
#include <string_view>

#include "json/simd/kernels.h"
#include "json/utf8.h"

#if defined(__SSE2__)
#include "json/simd/sse2/utf8.h"
#elif PACKSPAN_SIMD_AARCH64
#include "json/simd/neon/utf8.h"
#endif

namespace packspan::json {

// findInvalidUtf8 (json/utf8.h).
inline std::size_t shortFindInvalidUtf8(std::string_view text) {
#if defined(__SSE2__)
  return simd::sse2::findInvalidUtf8(text);
#elif PACKSPAN_SIMD_AARCH64
  return simd::neon::findInvalidUtf8(text);
#else
  return findInvalidUtf8(text);
#endif
}

}  // namespace packspan::json
