// Where many paths lead in one text, found in one forward pass: what an
// editor needs to change them all at once, each offset against the text as
// it is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "json/error.h"

namespace packspan::json {

inline constexpr std::uint32_t kNoOffset = 0xFFFFFFFFu;

// One path. `Found`: the member its last key names exists (the first one
// with that name, as a lookup finds it). `Absent`: the object that would
// hold it exists and lacks it. `ParentNotFound`: a key before the last one
// is missing.
struct PathPosition {
  enum class Status : std::uint32_t { ParentNotFound, Absent, Found };
  Status status = Status::ParentNotFound;
  std::uint32_t nameStart = kNoOffset;    // Found: the member name's opening quote
  std::uint32_t valueStart = kNoOffset;   // Found: the value's first byte
  std::uint32_t valueEnd = kNoOffset;     // Found: one past its last byte
  std::uint32_t index = kNoOffset;        // Found: the member's place in its object, from 0
  std::uint32_t previousEnd = kNoOffset;  // Found: the end of the value before it, else just after '{'
  std::uint32_t commaAfter = kNoOffset;   // Found: the comma after its value; kNoOffset for the last member
  std::uint32_t parent = kNoOffset;       // Found, Absent: the holding object, an index into `objects`
  // Among the paths given: the first one that names the nearest proper prefix
  // of this path, and the first earlier one with the same keys.
  std::uint32_t ancestor = kNoOffset;
  std::uint32_t twin = kNoOffset;
};

// An object that holds (or would hold) the last key of some path.
struct ObjectPosition {
  std::uint32_t brace = 0;                    // its '{'
  std::uint32_t close = 0;                    // its '}'
  std::uint32_t count = 0;                    // its members
  std::uint32_t lastNameStart = kNoOffset;    // the last member's opening quote
  std::uint32_t lastValueStart = kNoOffset;   // ... its value's first byte
  std::uint32_t lastValueEnd = kNoOffset;     // ... one past its value
  std::uint32_t holderNameStart = kNoOffset;  // the member whose value it is; kNoOffset for the top level
  std::uint32_t depth = 0;                    // keys that lead to it: 0 for the top level
};

struct ManyPositions {
  std::vector<PathPosition> paths;  // one per path, in the order given
  std::vector<ObjectPosition> objects;
};

using KeyPath = std::span<const std::string_view>;

// Reads all of `text`, which must hold exactly one JSON value with only
// whitespace around it and be UTF-8 throughout (checked as it is read, the
// errors as a lookup gives them), and finds every path of `paths` (each at
// least one key) in that one pass: only the objects on some path are read
// member by member, every other value is passed over as one. A path through
// a value that is not an object is an error, as for a lookup. The memory
// used grows with the paths, not with the text.
[[nodiscard]] Status locateMany(std::string_view text, std::span<const KeyPath> paths, ManyPositions& out);

}  // namespace packspan::json
