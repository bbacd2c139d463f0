#include "json/fast_skip.h"

#include <cstddef>
#include <string_view>

#include "json/simd/kernels.h"

namespace packspan::json {

const char* fastSkipValue(const char* p, const char* end) {
  static const auto skip = simd::activeKernels().skipValue;
  return skip(p, end);
}

const char* fastCopySkipContainer(const char* from, char* to, std::size_t size, std::size_t copied,
                                  std::size_t ahead, std::size_t* ascii) {
  static const auto copySkip = simd::activeKernels().copySkipContainer;
  return copySkip(from, to, size, copied, ahead, ascii);
}

const char* fastFindMember(const char* p, const char* end, std::string_view key, bool* closed) {
  static const auto find = simd::activeKernels().findMember;
  return find(p, end, key, closed);
}

std::size_t skipValidatedContainer(std::string_view text, std::size_t pos) {
  static const auto skip = simd::activeKernels().skipValidatedContainer;
  return skip(text, pos);
}

}  // namespace packspan::json
