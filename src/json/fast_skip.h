// The fast path of Scanner::skipValue: one tight loop over raw pointers that
// checks the same grammar but keeps no error details. When it rejects, the
// precise path reads the value again to find the offset and the kind.
#pragma once

#include <cstddef>

namespace packspan::json {

// Reads one complete value starting exactly at `p` (no leading whitespace).
// Returns the byte after it, or nullptr when the value is not well-formed or
// not complete before `end`.
const char* fastSkipValue(const char* p, const char* end);

// fastSkipValue built for the baseline instruction set whatever the
// processor offers: what runs where AVX2 is missing, for tests to compare.
const char* fastSkipValueBaseline(const char* p, const char* end);

}  // namespace packspan::json
