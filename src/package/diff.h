// Which versions a document has beyond those a caller knows, and which of
// those it lacks. Keys are compared decoded, byte for byte; manifests are
// measured, never read.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "json/locate.h"
#include "json/valid_text.h"

namespace packspan::package {

struct AddedVersion {
  std::string_view version;  // decoded key
  json::ValueSpan manifest;  // offsets within the document text
};

struct VersionDiff {
  // One entry per distinct key of `versions` that is not known, in the
  // document order of the key's first occurrence, with the span of its last
  // occurrence.
  std::vector<AddedVersion> added;
  // One entry per distinct known string that is not a key of `versions`, in
  // the order of its first occurrence among the known strings; views into
  // them.
  std::vector<std::string_view> removed;
  // Keys written with escapes, decoded; `added` may view into them.
  std::deque<std::string> decodedKeys;
};

// With no top-level `versions` member both lists are empty; a `versions`
// that is not an object has no keys, so every known string is removed.
[[nodiscard]] VersionDiff diffVersions(json::ValidText document, const std::vector<std::string_view>& known);
[[nodiscard]] VersionDiff diffVersions(json::ValidText document, const std::vector<std::string>& known);

}  // namespace packspan::package
