// Which bytes a property delete cuts from a text so that it stays
// well-formed: the member with one comma that separates it from a neighbour.
#pragma once

#include <cstdint>
#include <string_view>

#include "json/error.h"
#include "json/locate.h"

namespace packspan::json {

// Declared in the order of the enumeration's members.
enum class DeletePropertyKind : std::uint8_t { FoundAndOnlyOne, FoundAtStart, FoundAtMiddle, NotFound };

struct DeletePropertyPosition {
  DeletePropertyKind kind = DeletePropertyKind::NotFound;
  std::uint32_t start = 0;  // first byte to cut
  std::uint32_t end = 0;    // one past the last; both 0 for NotFound
};

using DeletePropertyOutcome = Result<DeletePropertyPosition>;

// `keys` holds at least one key: the last is the property, the others lead
// to the object that holds it. When that object repeats the key, the first
// occurrence is the one cut. A key applied to a non-object is an error.
[[nodiscard]] DeletePropertyOutcome detectDeleteProperty(std::string_view text, const PathKeys& keys);

}  // namespace packspan::json
