#include "package/choice_index.h"

#include <cstddef>
#include <string>
#include <utility>

#include "json/chars.h"
#include "json/document.h"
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

// The raw text of the member name that the scanner has just read, whose
// opening quote is at `nameAt`: the read position is past the name, the
// whitespace around its ':' and the ':' itself, all checked, so stepping
// back over them finds the closing quote.
Span rawKey(const json::Scanner& s, std::size_t nameAt) {
  const std::string_view text = s.text();
  std::size_t i = s.pos();
  while (json::isWhitespace(text[i - 1])) --i;
  --i;  // ':'
  while (json::isWhitespace(text[i - 1])) --i;
  return spanOf(nameAt + 1, i - 1);
}

// The value at the read position (after whitespace, which it skips) read
// with its syntax checked, its span in `span`.
bool takeValue(json::Scanner& s, Span& span) {
  std::size_t begin = 0;
  if (!s.skipValue(&begin)) return false;
  span = spanOf(begin, s.pos());
  return true;
}

// The manifest whose '{' is at the read position: the last own `deprecated`
// and `engines`, every value checked as it is passed over.
bool readFacts(json::Scanner& s, std::string& scratch, ManifestFacts& facts) {
  return s.walkMembers(scratch, [&](std::string_view name, std::size_t) {
    Span* kept = name == "deprecated" ? &facts.deprecated : name == "engines" ? &facts.engines : nullptr;
    Span span;
    if (!takeValue(s, span)) return Walk::Fail;
    if (kept != nullptr) *kept = span;
    return Walk::Next;
  }) == Walk::Next;
}

// The members of the object whose '{' is at the read position, each added
// to `out` by `add(member)`, which reads the value from the read position.
template <class Read>
bool readMembers(json::Scanner& s, std::string& scratch, Read&& read) {
  return s.walkMembers(scratch, [&](std::string_view, std::size_t nameAt) {
    MemberSpan member;
    member.key = rawKey(s, nameAt);
    if (!s.skipWhitespaceExpectMore()) return Walk::Fail;
    return read(member) ? Walk::Next : Walk::Fail;
  }) == Walk::Next;
}

bool readVersions(json::Scanner& s, bool withFacts, std::vector<VersionSpan>& out) {
  std::string names;
  std::string manifestNames;
  return readMembers(s, names, [&](const MemberSpan& member) {
    VersionSpan version{member, {}};
    const std::size_t begin = s.pos();
    if (withFacts && s.peek() == '{') {
      if (!readFacts(s, manifestNames, version.facts)) return false;
    } else if (!s.skipValue()) {
      return false;
    }
    version.member.value = spanOf(begin, s.pos());
    out.push_back(version);
    return true;
  });
}

bool readTimes(json::Scanner& s, std::vector<MemberSpan>& out) {
  std::string names;
  return readMembers(s, names, [&](MemberSpan member) {
    if (!takeValue(s, member.value)) return false;
    out.push_back(member);
    return true;
  });
}

// Whether the keys `keyOf(member)` of `members` (spans of `text`) are all
// different byte for byte and none holds a backslash: an open-addressing
// table of member numbers, twice as large as the members are many.
template <class Members, class KeyOf>
bool plainKeys(std::string_view text, const Members& members, KeyOf keyOf) {
  if (members.size() < 2) {
    return members.empty() ||
           text.substr(keyOf(members[0]).start, keyOf(members[0]).end - keyOf(members[0]).start).find('\\') ==
               std::string_view::npos;
  }
  std::size_t size = 4;
  while (size < 2 * members.size()) size *= 2;
  std::vector<std::uint32_t> table(size, kNoSpan);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Span span = keyOf(members[i]);
    const std::string_view key = text.substr(span.start, span.end - span.start);
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (const char c : key) {
      if (c == '\\') return false;
      hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    for (std::size_t slot = hash & (size - 1);; slot = (slot + 1) & (size - 1)) {
      if (table[slot] == kNoSpan) {
        table[slot] = static_cast<std::uint32_t>(i);
        break;
      }
      const Span other = keyOf(members[table[slot]]);
      if (text.substr(other.start, other.end - other.start) == key) return false;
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
