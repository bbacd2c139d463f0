// The NEON UTF-8 check of short texts and where the kernels' blocks do not
// serve (json/simd/short_utf8.h, Isa::findInvalidUtf8): findInvalidUtf8
// (json/utf8.h), sequence by sequence, with runs of ASCII passed over 32
// bytes at a time. Out of line in its own translation unit (utf8.cpp), as
// the other sets' is.
#pragma once

#include <cstddef>
#include <string_view>

namespace packspan::json::simd::neon {

std::size_t findInvalidUtf8(std::string_view text);

}  // namespace packspan::json::simd::neon
