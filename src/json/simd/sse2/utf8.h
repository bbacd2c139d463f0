// The SSE2 instruction set's UTF-8 check (Isa::findInvalidUtf8,
// generic/utf8_check.h): findInvalidUtf8 (json/utf8.h), sequence by
// sequence, with runs of ASCII passed over 32 bytes at a time. Out of line
// in its own translation unit (utf8.cpp), as the sequence-by-sequence check
// is for the other sets: the block loops that call it are laid out better
// for it.
#pragma once

#include <cstddef>
#include <string_view>

namespace packspan::json::simd::sse2 {

std::size_t findInvalidUtf8(std::string_view text);

}  // namespace packspan::json::simd::sse2
