// Passing over values without keeping error details, by the kernels of the
// best instruction set that the processor has (json/simd/kernels.h).
#pragma once

#include <cstddef>
#include <string_view>

namespace packspan::json {

// Reads one complete value starting exactly at `p` (no leading whitespace),
// with its syntax checked as Scanner::skipValue checks it. Returns the byte
// after it, or nullptr when the value is not well-formed or not complete
// before `end`. Reads nothing before `p` or from `end` on, and what follows
// the value never changes the answer. When it rejects, the precise path
// reads the value again to find the offset and the kind.
const char* fastSkipValue(const char* p, const char* end);

// Copies `size` bytes from `from` to `to` and reads the container whose
// opening bracket is to[0] as fastSkipValue reads it there, making the copy
// `ahead` bytes ahead of the reading: each byte comes in from the caller's
// memory once, and every check reads the copy, so the answer holds for the
// bytes kept even if the caller's change meanwhile. The first `copied`
// bytes (at least one) are at `to` already. All `size` bytes are copied,
// whatever the answer: the byte after the container in `to`, or nullptr.
// `*ascii`, where given, is set to the offset from `to` of the first 64-byte
// block read that holds a byte from 0x80 on, or to `size` when none does;
// when the container is well-formed, none of its bytes before that offset
// is from 0x80 on, which spares them a check of their UTF-8.
constexpr std::size_t kCopyAhead = 8192;
const char* fastCopySkipContainer(const char* from, char* to, std::size_t size, std::size_t copied,
                                  std::size_t ahead = kCopyAhead, std::size_t* ascii = nullptr);

// The offset just past the value whose first byte is at `pos`, in text
// known to hold valid JSON from `pos` on, which spares every check: only
// the string boundaries and the depth of the brackets are followed. On
// text that is not valid the result is some offset up to text.size(), and
// nothing outside `text` is read.
std::size_t skipValidatedValue(std::string_view text, std::size_t pos);

}  // namespace packspan::json
