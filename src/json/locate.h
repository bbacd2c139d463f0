// Path lookup: where the value at a path of object keys lies in a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"

namespace packspan::json {

using PathKeys = std::vector<std::string>;

struct [[nodiscard]] LookupOutcome {
  enum class Status : std::uint8_t { Found, NotFound, Failed };
  Status status = Status::NotFound;
  std::size_t begin = 0;   // Found: first byte of the value
  std::size_t length = 0;  // Found: bytes of the value's text
  JsonError error;         // Failed

  bool found() const { return status == Status::Found; }
  bool failed() const { return status == Status::Failed; }
};

// Walks the keys from the start of `text`, outermost first, and reads the
// target value with its syntax checked; nothing after it is read. With no
// keys the top-level value is the target. On success, the text up to the end
// of the value is checked to be UTF-8.
[[nodiscard]] LookupOutcome locateValue(std::string_view text, const PathKeys& keys);

struct ValueSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// The span of a found value in its text. A found value ends right after
// its last byte: no whitespace follows it in the span.
ValueSpan spanOf(const LookupOutcome& found);

// Error for a key applied to a value that is not an object: reads the value
// at `pos` to name what it is.
[[nodiscard]] JsonError notAnObjectError(std::string_view text, std::size_t pos);

}  // namespace packspan::json
