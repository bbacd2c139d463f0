#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace packspan::json {

// Offset of the first byte of the first ill-formed UTF-8 sequence (no
// overlong forms, no encoded surrogates, nothing above U+10FFFF), or
// text.size() when the whole text is valid.
std::size_t findInvalidUtf8(std::string_view text);

// Appends the UTF-8 encoding of the code point `cp` (at most U+10FFFF).
void appendCodePoint(std::uint32_t cp, std::string& out);

// Appends `bytes` to `out`, each ill-formed sequence replaced by U+FFFD.
void appendLossyUtf8(std::string_view bytes, std::string& out);

}  // namespace packspan::json
