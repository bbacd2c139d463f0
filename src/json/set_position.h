// Where a property set edits a text in place: replace the old value, or
// insert a new member before the closing brace of its object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/locate.h"

namespace packspan::json {

// Declared in the order of the enumeration's members.
enum class SetPropertyKind : std::uint8_t { Add, Update, ParentNotFound, ParentNotObject };

struct SetPropertyPosition {
  SetPropertyKind kind = SetPropertyKind::ParentNotFound;
  // Add into an object that has members: the decoded name of its last one,
  // after which the new member stands.
  std::optional<std::string> previous;
  // Update: the bytes of the old value. Add: both at the closing brace.
  // Otherwise 0.
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

using SetPropertyOutcome = Result<SetPropertyPosition>;

// `keys` holds at least one key: the last is the property, the others lead
// to the object that holds it. Looks up the whole path first (an existing
// value reads nothing after itself), then, for a missing property, the
// parent. A key applied to a non-object is an error, not ParentNotObject.
[[nodiscard]] SetPropertyOutcome detectSetProperty(std::string_view text, const PathKeys& keys);

}  // namespace packspan::json
