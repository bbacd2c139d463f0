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

}  // namespace packspan::json
