// The fast path of Scanner::skipValue: the same grammar, checked without
// keeping error details; a container's first bytes one token at a time, the
// rest 64 bytes at a time with one bit per byte (fast_skip_blocks.h), by an
// AVX2 build where the processor has it. When it rejects, the precise path
// reads the value again to find the offset and the kind.
#pragma once

#include <cstddef>

namespace packspan::json {

// Reads one complete value starting exactly at `p` (no leading whitespace).
// Returns the byte after it, or nullptr when the value is not well-formed or
// not complete before `end`. Reads nothing before `p` or from `end` on, and
// what follows the value never changes the answer.
const char* fastSkipValue(const char* p, const char* end);

// fastSkipValue built for the baseline instruction set whatever the
// processor offers: what runs where AVX2 is missing, for tests to compare.
const char* fastSkipValueBaseline(const char* p, const char* end);

// Copies `size` bytes from `from` to `to` and reads the container whose
// opening bracket is to[0] as fastSkipValue reads it there, making the copy
// `ahead` bytes ahead of the reading: each byte comes in from the caller's
// memory once, and every check reads the copy, so the answer holds for the
// bytes kept even if the caller's change meanwhile. The first `copied`
// bytes (at least one) are at `to` already. All `size` bytes are copied,
// whatever the answer: the byte after the container in `to`, or nullptr.
// `*ascii`, where given, is set when every byte of the container (and of
// the rest of its last 64-byte block) is below 0x80.
constexpr std::size_t kCopyAhead = 8192;
const char* fastCopySkipContainer(const char* from, char* to, std::size_t size, std::size_t copied,
                                  std::size_t ahead = kCopyAhead, bool* ascii = nullptr);

// fastCopySkipContainer built for the baseline instruction set.
const char* fastCopySkipContainerBaseline(const char* from, char* to, std::size_t size, std::size_t copied,
                                          std::size_t ahead = kCopyAhead, bool* ascii = nullptr);

}  // namespace packspan::json
