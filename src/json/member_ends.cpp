/*
 * Hands the whole pass over an object to the active kernels.
 */
#include "json/member_ends.h"

#include "json/simd/kernels.h"

namespace packspan::json {

const char* fastMemberEnds(const char* p, const char* end, std::vector<std::uint32_t>& marks) {
  // Looked up on the first call only, then kept.
  static const auto find = simd::activeKernels().memberEnds;
  return find(p, end, marks);
}

}  // namespace packspan::json
