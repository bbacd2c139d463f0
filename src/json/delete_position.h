// Which bytes a property delete cuts from a text so that it stays
// well-formed: the member with one comma that separates it from a neighbour.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "json/error.h"
#include "json/locate.h"
#include "json/locate_many.h"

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

// A run of neighbouring members to cut from one object (one member, or
// several in a row), with what the rule needs to know around it.
struct MemberRun {
  std::uint32_t brace = 0;                // the object's '{'
  bool keptBefore = false;                // a member before the run stays
  bool keptAfter = false;                 // a member after the run stays
  std::uint32_t previousEnd = kNoOffset;  // keptBefore: the end of the value before the run
  std::uint32_t valueEnd = 0;             // one past the run's last value
  std::uint32_t commaAfter = kNoOffset;   // keptAfter: the comma after the run's last value
};

// The rule: which bytes deleting the run cuts, its kind that of deleting
// one member at that place (FoundAtMiddle, FoundAtStart, FoundAndOnlyOne).
[[nodiscard]] DeletePropertyPosition memberRunCut(const MemberRun& run);

// One cut of the deletes of many paths, against the text as it is.
struct DeleteCut {
  std::uint32_t start = 0;    // first byte to cut
  std::uint32_t end = 0;      // one past the last
  std::uint32_t object = 0;   // the object it cuts from, an index into `objects`
  std::uint32_t members = 0;  // how many of its members it takes
};

// The cuts that deleting the paths marked (non-zero) in `deletes` makes, given where
// locateMany found them: each run of neighbours in one object is one cut
// (so that the comma between two of them is not taken twice), by
// memberRunCut. A path counts when it was found and has neither a twin nor
// an ancestor among the paths (deleting one of those deletes it already, or
// the edits contradict each other, which the caller reports). Ordered by
// object, then by place; they do not overlap.
[[nodiscard]] std::vector<DeleteCut> deleteCuts(const ManyPositions& found, std::span<const std::uint8_t> deletes);

}  // namespace packspan::json
