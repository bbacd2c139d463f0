#include "package/diff.h"

#include <functional>

#include "package/hash.h"
#include "package/positions.h"
#include "package/validated.h"

namespace packspan::package {

namespace {

bool lies(std::string_view inner, std::string_view outer) {
  const std::less_equal<const char*> le;
  return le(outer.data(), inner.data()) && le(inner.data() + inner.size(), outer.data() + outer.size());
}

}  // namespace

VersionDiff diffVersions(std::string_view document, const std::vector<std::string>& known) {
  VersionDiff diff;
  const std::optional<std::size_t> versions = memberValueStart(document, "versions");
  if (!versions) return diff;

  StringIndex knownSet(known.size());
  bool inserted = false;
  for (const std::string& version : known) knownSet.insert(version, inserted);

  // The document's keys, each with the span of its latest occurrence.
  StringIndex keys;
  std::vector<json::ValueSpan> manifests;
  // The walk ends at the closing brace of `versions`: the view may run on.
  forEachValidatedMember(document.substr(*versions), [&](std::string_view key, std::string_view raw) {
    const json::ValueSpan span = spanWithin(document, raw);
    const std::uint32_t seen = keys.find(key);
    if (seen != StringIndex::kAbsent) {
      manifests[seen] = span;
      return true;
    }
    // A key without escapes is a view into the document; a decoded one
    // lives in the scratch buffer of the walk and must be kept.
    const std::string_view stable = lies(key, document) ? key : std::string_view(diff.decodedKeys.emplace_back(key));
    keys.insert(stable, inserted);
    manifests.push_back(span);
    return true;
  });

  for (std::uint32_t i = 0; i < knownSet.size(); ++i) {
    if (keys.find(knownSet.key(i)) == StringIndex::kAbsent) diff.removed.push_back(knownSet.key(i));
  }
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    if (knownSet.find(keys.key(i)) == StringIndex::kAbsent) diff.added.push_back({keys.key(i), manifests[i]});
  }
  return diff;
}

}  // namespace packspan::package
