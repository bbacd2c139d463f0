// The own members of one object in one pass over it, by the kernels of the
// best instruction set that the processor has (json/simd/kernels.h): for
// a reader that needs where every member of a large object lies (the
// manifests of a package document's `versions`) without a call per member.
#pragma once

#include <cstdint>
#include <vector>

namespace packspan::json {

// Reads the object whose opening bracket is at `p`, with its syntax
// checked as fastSkipValue checks it, and appends to `marks`, as offsets
// from `p`, the colon of each of its members and the comma or closing
// bracket after each value, in text order: an object of n members gives
// 2n marks (one for `{}`), the last its closing bracket. Returns the byte
// after the object, or nullptr when it is not well-formed or not complete
// before `end` (then `marks` holds some of its marks). Reads nothing from
// `end` on.
const char* fastMemberEnds(const char* p, const char* end, std::vector<std::uint32_t>& marks);

}  // namespace packspan::json
