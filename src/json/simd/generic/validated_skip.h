// The validated skip of a container (skipValidatedContainer): passing over
// a container in text known to be valid JSON, which needs no checks, only
// the string boundaries and the depth of the brackets. A generic kernel:
// include inside an instruction set's translation unit only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/simd/generic/block_loop.h"
#include "json/simd/generic/strings.h"
#include "json/simd/generic/text_source.h"

namespace packspan::json::simd {
namespace {

// The policy of forEachBlock that tracks the depth only. `Isa::Structure`,
// built from 64 bytes, gives the bits of quotes, backslashes, opening
// brackets and closing brackets; `Isa::popcount` counts bits.
template <class Isa>
class ValidatedBlocks {
 public:
  template <class Source>
  [[gnu::always_inline]] bool take(const char* block, const char* bytes, const char* /*end*/, Source& /*source*/) {
    const typename Isa::Structure b(bytes);
    const std::uint64_t escaped = strings_.escaped(b.backslashes);
    const std::uint64_t inString = strings_.inString(b.quotes & ~escaped);
    const std::uint64_t open = b.open & ~inString;
    const std::uint64_t close = b.close & ~inString;
    const auto closes = static_cast<std::size_t>(Isa::popcount(close));
    if (closes < depth_) [[likely]] {
      depth_ = depth_ + static_cast<std::size_t>(Isa::popcount(open)) - closes;
      return false;
    }
    // The depth may reach zero here: walk the brackets in order.
    for (std::uint64_t brackets = open | close; brackets != 0; brackets &= brackets - 1) {
      const int at = __builtin_ctzll(brackets);
      if ((open >> at) & 1) {
        ++depth_;
      } else if (--depth_ == 0) {
        found_ = block + at + 1;
        return true;
      }
    }
    return false;
  }
  bool settle(const char*& answer) const {
    answer = found_;
    return found_ != nullptr;
  }
  static const char* unfinished(const char* end) { return end; }

 private:
  StringMask<Isa> strings_;
  std::size_t depth_ = 0;
  const char* found_ = nullptr;  // just past the closing bracket
};

// skipValidatedContainer (json/fast_skip.h).
template <class Isa>
std::size_t skipValidatedContainer(std::string_view text, std::size_t pos) {
  const char* const data = text.data();
  ValidatedBlocks<Isa> policy;
  InPlace source;
  return static_cast<std::size_t>(forEachBlock(data + pos, data + text.size(), policy, source) - data);
}

}  // namespace
}  // namespace packspan::json::simd
