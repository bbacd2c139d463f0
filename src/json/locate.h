// Path lookup: where the value at a path of object keys lies in a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"

namespace packspan::json {

using PathKeys = std::vector<std::string>;

// Where a found value lies: its first byte and the bytes of its text.
struct FoundValue {
  std::size_t begin = 0;
  std::size_t length = 0;
};

// The value at a path, nothing when some key is not there, or the error
// met on the way.
using Lookup = Result<std::optional<FoundValue>>;

// Walks the keys from the start of `text`, outermost first, and reads the
// target value with its syntax checked; nothing after it is read. With no
// keys the top-level value is the target. On success, the text up to the end
// of the value is checked to be UTF-8.
[[nodiscard]] Lookup locateValue(std::string_view text, const PathKeys& keys);

struct ValueSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// The span of a found value in its text. A found value ends right after
// its last byte: no whitespace follows it in the span.
[[nodiscard]] ValueSpan spanOf(const FoundValue& found);

// Error for a key applied to a value that is not an object: reads the value
// at `pos` to name what it is.
[[nodiscard]] JsonError notAnObjectError(std::string_view text, std::size_t pos);

}  // namespace packspan::json
