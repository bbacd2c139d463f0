#include "package/diff.h"

#include <cstring>
#include <functional>

#include "json/validated.h"
#include "package/hash.h"
#include "package/positions.h"

namespace packspan::package {

namespace {

bool lies(std::string_view inner, std::string_view outer) {
  const std::less_equal<const char*> le;
  return le(outer.data(), inner.data()) && le(inner.data() + inner.size(), outer.data() + outer.size());
}

// The distinct known strings, as a set built only on demand. Until then
// the known strings met are those before a position, all met in order.
class KnownSet {
 public:
  explicit KnownSet(const std::vector<std::string_view>& known) : known_(known) {}

  bool built() const { return built_; }

  // Builds the set, the strings before `met` counting as met.
  void build(std::size_t met) {
    if (built_) return;
    built_ = true;
    set_ = StringIndex(known_.size());
    entryOf_.resize(known_.size());
    firstAt_.reserve(known_.size());
    bool inserted = false;
    for (std::uint32_t i = 0; i < known_.size(); ++i) {
      entryOf_[i] = set_.insert(known_[i], inserted);
      if (inserted) firstAt_.push_back(i);
    }
    seen_.assign(set_.size(), false);
    for (std::size_t i = 0; i < met; ++i) seen_[entryOf_[i]] = true;
  }

  // known[i] met in order.
  void meet(std::size_t i) {
    if (built_) seen_[entryOf_[i]] = true;
  }

  // The entry of `key`, or kAbsent; only once built.
  std::uint32_t find(std::string_view key, std::uint64_t hash) const { return set_.find(key, hash); }

  // Entry `entry` met out of order; the position after its first
  // occurrence, where the order may go on.
  std::size_t metAgain(std::uint32_t entry) {
    seen_[entry] = true;
    return firstAt_[entry] + std::size_t{1};
  }

  // The distinct strings not met, in the order of their first occurrence.
  void appendUnmet(std::vector<std::string_view>& out) const {
    for (std::uint32_t i = 0; i < set_.size(); ++i) {
      if (!seen_[i]) out.push_back(set_.key(i));
    }
  }

  // Which keys of `keys` are known strings, without the set: one pass over
  // the known strings, comparing the bytes only where the length and the
  // first and last eight bytes agree. Many keys build the set instead.
  std::vector<bool> contains(const StringIndex& keys) {
    std::vector<bool> found(keys.size(), false);
    if (keys.size() > kFewKeys) {
      build(known_.size());
      for (std::uint32_t i = 0; i < keys.size(); ++i)
        found[i] = set_.find(keys.key(i), keys.hash(i)) != StringIndex::kAbsent;
      return found;
    }
    Print prints[kFewKeys];
    for (std::uint32_t i = 0; i < keys.size(); ++i) prints[i] = printOf(keys.key(i));
    for (const std::string_view known : known_) {
      const Print print = printOf(known);
      for (std::uint32_t i = 0; i < keys.size(); ++i) {
        if (print == prints[i] && known == keys.key(i)) found[i] = true;
      }
    }
    return found;
  }

 private:
  static constexpr std::uint32_t kFewKeys = 16;

  struct Print {
    std::size_t size = 0;
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    bool operator==(const Print&) const = default;
  };

  static Print printOf(std::string_view s) {
    Print print;
    print.size = s.size();
    if (s.size() < 8) {
      print.head = littleEndianTail(s.data(), s.size());
    } else {
      std::memcpy(&print.head, s.data(), 8);
      std::memcpy(&print.tail, s.data() + s.size() - 8, 8);
    }
    return print;
  }

  const std::vector<std::string_view>& known_;
  bool built_ = false;
  StringIndex set_;
  std::vector<std::uint32_t> entryOf_;  // the entry of each known string
  std::vector<std::uint32_t> firstAt_;  // where each entry first occurs
  std::vector<bool> seen_;              // by entry
};

}  // namespace

VersionDiff diffVersions(json::ValidText document, const std::vector<std::string>& known) {
  return diffVersions(document, std::vector<std::string_view>(known.begin(), known.end()));
}

VersionDiff diffVersions(json::ValidText document, const std::vector<std::string_view>& known) {
  VersionDiff diff;
  const std::optional<json::ValidText> versions = json::fieldOnward(document, "versions");
  if (!versions) return diff;

  // Callers mostly pass the keys of an earlier copy of the same document,
  // in its order: a key equal to the known string after the one last met is
  // known without hashing it, and the set of known strings is built only
  // when a key is not (or when some known strings are never met).
  KnownSet set(known);
  std::size_t next = 0;  // the known string expected next
  StringIndex unknown;
  std::vector<json::ValueSpan> manifests;
  bool inserted = false;
  // The walk ends at the closing brace of `versions`: the view may run on.
  json::forEachMember(*versions, [&](std::string_view key, std::string_view raw) {
    if (next < known.size() && key == known[next]) {
      set.meet(next++);
      return true;
    }
    // Before every known string is met, a key out of order needs the set;
    // after, the keys left are new unless the document repeats a key,
    // which is looked for once the walk is over.
    if (next < known.size()) set.build(next);
    const std::uint64_t hash = hashString(key);
    if (set.built()) {
      const std::uint32_t knownAt = set.find(key, hash);
      if (knownAt != StringIndex::kAbsent) {
        next = set.metAgain(knownAt);
        return true;
      }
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

  if (!set.built() && next < known.size()) set.build(next);
  if (set.built()) {
    set.appendUnmet(diff.removed);
    diff.added.reserve(unknown.size());
    for (std::uint32_t i = 0; i < unknown.size(); ++i) diff.added.push_back({unknown.key(i), manifests[i]});
    return diff;
  }
  // Every known string was met in order, so none is removed; a key left
  // over is new unless it repeats one of them.
  const std::vector<bool> repeated = set.contains(unknown);
  for (std::uint32_t i = 0; i < unknown.size(); ++i) {
    if (!repeated[i]) diff.added.push_back({unknown.key(i), manifests[i]});
  }
  return diff;
}

}  // namespace packspan::package
