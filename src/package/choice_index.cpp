#include "package/choice_index.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "json/chars.h"
#include "json/document.h"
#include "json/member_ends.h"
#include "json/scanner.h"

namespace packspan::package {

namespace {

using json::Walk;

Span spanOf(std::size_t start, std::size_t end) {
  return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

// Which of the fields a decoded top-level name is, or -1.
int fieldOf(std::string_view name) {
  for (std::size_t f = 0; f < kChoiceFields; ++f) {
    if (name == kChoiceFieldNames[f]) return static_cast<int>(f);
  }
  return -1;
}

// The manifest whose '{' is at the read position: the last own `deprecated`
// and `engines`, every value checked as it is passed over.
bool readFacts(json::Scanner& s, std::string& scratch, ManifestFacts& facts) {
  return s.walkMembers(scratch, [&](std::string_view name, std::size_t) {
    Span* kept = name == "deprecated" ? &facts.deprecated : name == "engines" ? &facts.engines : nullptr;
    std::size_t begin = 0;
    if (!s.skipValue(&begin)) return Walk::Fail;
    if (kept != nullptr) *kept = spanOf(begin, s.pos());
    return Walk::Next;
  }) == Walk::Next;
}

std::size_t skipWhitespaceFrom(std::string_view text, std::size_t i) {
  while (json::isWhitespace(text[i])) ++i;
  return i;
}

std::size_t skipWhitespaceBack(std::string_view text, std::size_t i) {
  while (json::isWhitespace(text[i - 1])) --i;
  return i;
}

// The members of the object whose '{' is at the read position, read in
// one pass over the whole object (fastMemberEnds), each made into an
// entry of `out` by `make(member, entry)` in text order; the read
// position ends past the object. The marks are the colon of each member
// and the comma or '}' after its value: a member's name lies between the
// mark before its colon (or the '{') and the colon, its value between the
// colon and the next mark, with only whitespace around them, as the pass
// has checked.
template <class Entry, class Make>
bool readMembers(json::Scanner& s, std::vector<Entry>& out, Make&& make) {
  const std::string_view text = s.text();
  const std::size_t object = s.pos();
  std::vector<std::uint32_t> marks;
  const char* const after = json::fastMemberEnds(text.data() + object, text.data() + text.size(), marks);
  if (after == nullptr) {
    // The precise reading finds the fault again, with its kind and offset.
    (void)s.skipValuePrecisely();
    return false;
  }
  out.reserve(marks.size() / 2);
  std::size_t before = object;
  for (std::size_t m = 0; m + 1 < marks.size(); m += 2) {
    const std::size_t colon = object + marks[m];
    const std::size_t next = object + marks[m + 1];
    MemberSpan member;
    member.key = spanOf(skipWhitespaceFrom(text, before + 1) + 1, skipWhitespaceBack(text, colon) - 1);
    member.value = spanOf(skipWhitespaceFrom(text, colon + 1), skipWhitespaceBack(text, next));
    Entry& entry = out.emplace_back();
    if (!make(member, entry)) return false;
    before = next;
  }
  s.seek(static_cast<std::size_t>(after - text.data()));
  return true;
}

bool readVersions(json::Scanner& s, bool withFacts, std::vector<VersionSpan>& out) {
  std::string names;
  return readMembers(s, out, [&](const MemberSpan& member, VersionSpan& version) {
    version.member = member;
    if (withFacts && s.text()[member.value.start] == '{') {
      json::Scanner manifest(s.text().substr(0, member.value.end), member.value.start);
      if (!readFacts(manifest, names, version.facts)) return s.fail(manifest.takeError());
    }
    return true;
  });
}

bool readTimes(json::Scanner& s, std::vector<MemberSpan>& out) {
  return readMembers(s, out, [](const MemberSpan& member, MemberSpan& time) {
    time = member;
    return true;
  });
}

// Whether the byte `c` stands in the word `w`.
bool hasByte(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (0x0101010101010101u * c);
  return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

// A hash of the bytes [start, end) of `text`, eight at a time, or false
// when they hold a backslash. The last word is read whole where the text
// goes on past it, its bytes past `end` masked out.
bool hashKey(std::string_view text, Span span, std::uint64_t& hash) {
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
  std::uint64_t h = span.end - span.start;
  std::size_t i = span.start;
  std::uint64_t w = 0;
  for (; i + 8 <= span.end; i += 8) {
    std::memcpy(&w, text.data() + i, 8);
    if (hasByte(w, '\\')) return false;
    h = (h ^ w) * kMix;
  }
  if (const std::size_t left = span.end - i; left != 0) {
    w = 0;
    std::memcpy(&w, text.data() + i, i + 8 <= text.size() ? 8 : left);
    w &= ~std::uint64_t{0} >> (64 - 8 * left);
    if (hasByte(w, '\\')) return false;
    h = (h ^ w) * kMix;
  }
  hash = h ^ (h >> 29);
  return true;
}

// Whether the keys `keyOf(member)` of `members` (spans of `text`) are all
// different byte for byte and none holds a backslash: an open-addressing
// table, twice as large as the members are many, of each member's number
// beside the high half of its key's hash, which spares most comparisons of
// two keys' bytes.
template <class Members, class KeyOf>
bool plainKeys(std::string_view text, const Members& members, KeyOf keyOf) {
  std::size_t size = 4;
  while (size < 2 * members.size()) size *= 2;
  std::vector<std::uint64_t> table(size, ~std::uint64_t{0});
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Span span = keyOf(members[i]);
    std::uint64_t hash = 0;
    if (!hashKey(text, span, hash)) return false;
    const std::uint64_t entry = (hash & 0xFFFFFFFF00000000u) | i;
    for (std::size_t slot = hash & (size - 1);; slot = (slot + 1) & (size - 1)) {
      const std::uint64_t held = table[slot];
      if (held == ~std::uint64_t{0}) {
        table[slot] = entry;
        break;
      }
      if ((held ^ entry) >> 32 != 0) continue;
      const Span other = keyOf(members[held & 0xFFFFFFFFu]);
      if (text.substr(other.start, other.end - other.start) == text.substr(span.start, span.end - span.start)) {
        return false;
      }
    }
  }
  return true;
}

// The pass itself; false at the first fault, whose kind and offset the
// scanner keeps.
bool readIndex(json::Scanner& s, ChoiceRequest request, ChoiceIndex& index) {
  if (!s.skipWhitespaceExpectMore()) return false;
  const std::size_t begin = s.pos();
  if (s.peek() != '{') {
    if (!s.skipValue()) return false;
  } else {
    std::string names;
    const Walk walked = s.walkMembers(names, [&](std::string_view name, std::size_t) {
      const int f = fieldOf(name);
      if (!s.skipWhitespaceExpectMore()) return Walk::Fail;
      const std::size_t at = s.pos();
      bool read = false;
      // A later member of the same name replaces what an earlier one gave.
      if (f == static_cast<int>(ChoiceField::Versions)) {
        index.versions.clear();
        read = s.peek() == '{' ? readVersions(s, request.facts, index.versions) : s.skipValue();
      } else if (f == static_cast<int>(ChoiceField::Time) && request.times) {
        index.times.clear();
        read = s.peek() == '{' ? readTimes(s, index.times) : s.skipValue();
      } else {
        read = s.skipValue();
      }
      if (!read) return Walk::Fail;
      if (f >= 0) index.fields[f] = spanOf(at, s.pos());
      return Walk::Next;
    });
    if (walked != Walk::Next) return false;
  }
  index.document = spanOf(begin, s.pos());
  const std::string_view text = s.text();
  index.plainVersionKeys = plainKeys(text, index.versions, [](const VersionSpan& v) { return v.member.key; });
  index.plainTimeKeys = plainKeys(text, index.times, [](const MemberSpan& t) { return t.key; });
  return true;
}

}  // namespace

json::Result<ChoiceIndex> indexForChoice(std::string_view input, ChoiceRequest request) {
  if (input.size() > json::kMaxTextLength) return json::tooLargeError(input.size());
  json::Scanner s(input);
  ChoiceIndex index;
  if (readIndex(s, request, index)) {
    json::Status after = json::checkAfterValue(input, index.document.end);
    if (after.ok()) return index;
    return std::move(after).error();
  }
  // The pass stops at a fault knowing less than the document's validation
  // reports of it: that finds it again, with the same offset and kind as
  // for a Package.
  json::Result<json::ValidText> valid = json::validateDocument(input);
  if (!valid.ok()) return std::move(valid).error();
  return s.takeError();
}

std::optional<ManifestFacts> readManifestFacts(std::string_view text, Span manifest) {
  if (manifest.start >= manifest.end || manifest.end > text.size()) return std::nullopt;
  ManifestFacts facts;
  json::Scanner s(text.substr(0, manifest.end), manifest.start);
  if (s.peek() != '{') return facts;
  std::string names;
  if (!readFacts(s, names, facts) || s.pos() != manifest.end) return std::nullopt;
  return facts;
}

}  // namespace packspan::package
