// The AVX2 build of the block loop (validated_avx2.cpp), for x86-64 with
// GCC or Clang; skipValidatedValue calls it when the processor has AVX2,
// PCLMULQDQ and POPCNT.
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PACKSPAN_HAVE_AVX2_SCAN 1
#else
#define PACKSPAN_HAVE_AVX2_SCAN 0
#endif

namespace packspan::package {

#if PACKSPAN_HAVE_AVX2_SCAN
// The end of the container whose opening bracket is at `pos`, as
// scanContainer (validated_scan.h) finds it.
std::size_t skipContainerAvx2(std::string_view text, std::size_t pos);
#endif

}  // namespace packspan::package
