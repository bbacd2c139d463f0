// The scalar reader's search for the end of a run of plain string bytes
// (json/scanner.cpp), chosen when it is compiled: by SSE2 where the
// compiler may use it (sse2/string_scan.h), by NEON on AArch64
// (neon/string_scan.h), else byte by byte (json/chars.h). The kernels choose theirs by instruction set
// (Isa::findStringSpecial, generic/strings.h).
#pragma once

#include "json/chars.h"
#include "json/simd/kernels.h"

#if defined(__SSE2__)
#include "json/simd/sse2/string_scan.h"
#elif PACKSPAN_SIMD_AARCH64
#include "json/simd/neon/string_scan.h"
#endif

namespace packspan::json {

// The first quote, backslash or control character in [p, end); `end` when
// there is none.
inline const char* findStringSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  return simd::sse2::findStringSpecial(p, end);
#elif PACKSPAN_SIMD_AARCH64
  return simd::neon::findStringSpecial(p, end);
#else
  return findStringSpecialBytes(p, end);
#endif
}

}  // namespace packspan::json
