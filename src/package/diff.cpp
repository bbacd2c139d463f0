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
  return diffVersions(document, std::vector<std::string_view>(known.begin(), known.end()));
}

VersionDiff diffVersions(std::string_view document, const std::vector<std::string_view>& known) {
  VersionDiff diff;
  const std::optional<std::size_t> versions = memberValueStart(document, "versions");
  if (!versions) return diff;

  // entryOf[i]: the entry of known[i] in the set; firstAt[e]: where entry e
  // first occurs among the known strings.
  StringIndex knownSet(known.size());
  std::vector<std::uint32_t> entryOf(known.size());
  std::vector<std::uint32_t> firstAt;
  firstAt.reserve(known.size());
  bool inserted = false;
  for (std::uint32_t i = 0; i < known.size(); ++i) {
    entryOf[i] = knownSet.insert(known[i], inserted);
    if (inserted) firstAt.push_back(i);
  }

  // One lookup per member: a known key is marked seen; an unknown one is
  // added, once, with the span of its latest occurrence. Callers mostly
  // pass the keys of an earlier copy of the same document, in its order:
  // a key equal to the known string after the one last met is known
  // without hashing it.
  std::vector<bool> seen(knownSet.size());
  std::size_t next = 0;
  StringIndex unknown;
  std::vector<json::ValueSpan> manifests;
  // The walk ends at the closing brace of `versions`: the view may run on.
  forEachValidatedMember(document.substr(*versions), [&](std::string_view key, std::string_view raw) {
    if (next < known.size() && key == known[next]) {
      seen[entryOf[next++]] = true;
      return true;
    }
    const std::uint64_t hash = hashString(key);
    const std::uint32_t knownAt = knownSet.find(key, hash);
    if (knownAt != StringIndex::kAbsent) {
      seen[knownAt] = true;
      next = firstAt[knownAt] + std::size_t{1};
      return true;
    }
    const json::ValueSpan span = spanWithin(document, raw);
    const std::uint32_t at = unknown.find(key, hash);
    if (at != StringIndex::kAbsent) {
      manifests[at] = span;
      return true;
    }
    // A key without escapes is a view into the document; a decoded one
    // lives in the scratch buffer of the walk and must be kept.
    const std::string_view stable = lies(key, document) ? key : std::string_view(diff.decodedKeys.emplace_back(key));
    unknown.insert(stable, hash, inserted);
    manifests.push_back(span);
    return true;
  });

  for (std::uint32_t i = 0; i < knownSet.size(); ++i) {
    if (!seen[i]) diff.removed.push_back(knownSet.key(i));
  }
  diff.added.reserve(unknown.size());
  for (std::uint32_t i = 0; i < unknown.size(); ++i) diff.added.push_back({unknown.key(i), manifests[i]});
  return diff;
}

}  // namespace packspan::package
