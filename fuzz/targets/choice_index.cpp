// The index of a package document for a choice (package/choice_index.h).
// The input is the document's bytes.
//
// - indexForChoice accepts exactly what validateDocument accepts, and
//   refuses with the same error;
// - on an accepted document it gives, against the reference reader's
//   members: the value of the last top-level member of each field name;
//   every member of the last `versions` and `time` (when objects), each
//   key span the raw text of that member's name; and in each manifest the
//   last own `deprecated` and `engines`;
// - readManifestFacts gives the facts of the pass from the manifest's span
//   alone, and nothing for a span cut short;
// - the plain flags say whether the raw keys are all different and free of
//   backslashes;
// - every compared instruction set's memberEnds, over the top-level object
//   and the last `versions`, accepts and ends where that set's validating
//   skip does, on any input, and on an accepted document marks each
//   member's colon, between its name and its value, and the comma or '}'
//   after the value, with only whitespace between.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "compared_kernels.h"
#include "json/chars.h"
#include "json/document.h"
#include "json/simd/kernels.h"
#include "package/choice_index.h"
#include "reference.h"

namespace {

using namespace packspan;
namespace ref = packspan::fuzz::reference;

package::Span spanOf(const ref::Child& child) {
  return {static_cast<std::uint32_t>(child.begin), static_cast<std::uint32_t>(child.end)};
}

// The last member of each name among `children`, by name: how JSON.parse
// keeps an object.
const ref::Child* lastNamed(const std::vector<ref::Child>& children, std::string_view name) {
  const ref::Child* last = nullptr;
  for (const ref::Child& child : children) {
    if (child.name == name) last = &child;
  }
  return last;
}

// A member's key span is the raw text of its name: between quotes, before
// its value, and decoding to the name.
void checkKey(std::string_view text, package::Span key, const ref::Child& child) {
  FUZZ_CHECK(key.start >= 1 && key.start <= key.end && key.end < child.begin);
  FUZZ_CHECK(text[key.start - 1] == '"' && text[key.end] == '"');
  FUZZ_CHECK(ref::decodeString(text.substr(key.start, key.end - key.start)) == child.name);
}

bool plain(std::string_view text, const std::vector<package::Span>& keys) {
  std::set<std::string_view> seen;
  for (const package::Span key : keys) {
    const std::string_view raw = text.substr(key.start, key.end - key.start);
    if (raw.find('\\') != std::string_view::npos || !seen.insert(raw).second) return false;
  }
  return true;
}

package::ManifestFacts referenceFacts(std::string_view text, const ref::Child& manifest) {
  package::ManifestFacts facts;
  if (text[manifest.begin] != '{') return facts;
  const std::vector<ref::Child> members = ref::children(text, manifest.begin);
  if (const ref::Child* d = lastNamed(members, "deprecated")) facts.deprecated = spanOf(*d);
  if (const ref::Child* e = lastNamed(members, "engines")) facts.engines = spanOf(*e);
  return facts;
}

bool onlyWhitespace(std::string_view text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (!json::isWhitespace(text[i])) return false;
  }
  return true;
}

// Every compared set's memberEnds over the object whose '{' is at `at`:
// the verdict and end of that set's validating skip there, and, for an
// object whose members the reference reader has read (`members`), their
// marks.
void checkMemberEnds(std::string_view text, std::size_t at, const std::vector<ref::Child>* members) {
  const char* const begin = text.data() + at;
  const char* const end = text.data() + text.size();
  for (const json::simd::Kernels* kernels : json::simd::comparedKernels()) {
    std::vector<std::uint32_t> marks;
    const char* const after = kernels->memberEnds(begin, end, marks);
    FUZZ_CHECK(after == kernels->skipValue(begin, end));
    if (members == nullptr) continue;
    FUZZ_CHECK(after != nullptr && marks.size() == (members->empty() ? 1 : 2 * members->size()));
    FUZZ_CHECK(text[at + marks.back()] == '}' && begin + marks.back() + 1 == after);
    std::size_t before = at;  // the '{' or the comma before the member
    for (std::size_t i = 0; i < members->size(); ++i) {
      const ref::Child& member = (*members)[i];
      const std::size_t colon = at + marks[2 * i];
      const std::size_t next = at + marks[2 * i + 1];
      FUZZ_CHECK(before < colon && colon < member.begin && member.end <= next);
      FUZZ_CHECK(text[colon] == ':' && onlyWhitespace(text, colon + 1, member.begin));
      FUZZ_CHECK(text[next] == (i + 1 == members->size() ? '}' : ',') && onlyWhitespace(text, member.end, next));
      std::size_t quote = colon;
      while (json::isWhitespace(text[quote - 1])) --quote;
      FUZZ_CHECK(text[quote - 1] == '"');
      before = next;
    }
  }
}

void checkIndex(std::string_view text, const package::ChoiceIndex& index) {
  const std::vector<ref::Child> top =
      text[index.document.start] == '{' ? ref::children(text, index.document.start) : std::vector<ref::Child>{};
  for (std::size_t f = 0; f < package::kChoiceFields; ++f) {
    const ref::Child* last = lastNamed(top, package::kChoiceFieldNames[f]);
    FUZZ_CHECK(index.fields[f] == (last ? spanOf(*last) : package::Span{}));
  }

  if (text[index.document.start] == '{') checkMemberEnds(text, index.document.start, &top);
  const ref::Child* versions = lastNamed(top, "versions");
  const std::vector<ref::Child> expected =
      versions && text[versions->begin] == '{' ? ref::children(text, versions->begin) : std::vector<ref::Child>{};
  if (versions && text[versions->begin] == '{') checkMemberEnds(text, versions->begin, &expected);
  FUZZ_CHECK(index.versions.size() == expected.size());
  std::vector<package::Span> keys;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const package::VersionSpan& v = index.versions[i];
    checkKey(text, v.member.key, expected[i]);
    FUZZ_CHECK(v.member.value == spanOf(expected[i]));
    const package::ManifestFacts facts = referenceFacts(text, expected[i]);
    FUZZ_CHECK(v.facts == facts);
    FUZZ_CHECK(package::readManifestFacts(text, v.member.value) == facts);
    // A manifest cut short does not read.
    if (text[expected[i].begin] == '{') {
      FUZZ_CHECK(!package::readManifestFacts(text, {v.member.value.start, v.member.value.end - 1}).has_value());
    }
    keys.push_back(v.member.key);
  }
  FUZZ_CHECK(index.plainVersionKeys == plain(text, keys));

  const ref::Child* time = lastNamed(top, "time");
  const std::vector<ref::Child> times =
      time && text[time->begin] == '{' ? ref::children(text, time->begin) : std::vector<ref::Child>{};
  FUZZ_CHECK(index.times.size() == times.size());
  keys.clear();
  for (std::size_t i = 0; i < times.size(); ++i) {
    checkKey(text, index.times[i].key, times[i]);
    FUZZ_CHECK(index.times[i].value == spanOf(times[i]));
    keys.push_back(index.times[i].key);
  }
  FUZZ_CHECK(index.plainTimeKeys == plain(text, keys));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const json::Result<json::ValidText> valid = json::validateDocument(input);
  const json::Result<package::ChoiceIndex> index = package::indexForChoice(input, {.facts = true, .times = true});
  FUZZ_CHECK(index.ok() == valid.ok());
  // On any input, the object it starts with, if any, as the skip reads it.
  std::size_t first = 0;
  while (first < input.size() && json::isWhitespace(input[first])) ++first;
  if (first < input.size() && input[first] == '{') checkMemberEnds(input, first, nullptr);
  if (!valid.ok()) {
    FUZZ_CHECK(index.error().kind == valid.error().kind && index.error().offset == valid.error().offset &&
               index.error().message == valid.error().message);
    return 0;
  }
  const auto begin = static_cast<std::size_t>(valid.value().data() - input.data());
  FUZZ_CHECK(index.value().document == (package::Span{static_cast<std::uint32_t>(begin),
                                                      static_cast<std::uint32_t>(begin + valid.value().size())}));
  // Without facts, the pass gives the same members with none.
  const json::Result<package::ChoiceIndex> bare = package::indexForChoice(input, {});
  FUZZ_CHECK(bare.ok() && bare.value().versions.size() == index.value().versions.size() && bare.value().times.empty());
  for (std::size_t i = 0; i < bare.value().versions.size(); ++i) {
    FUZZ_CHECK(bare.value().versions[i].member == index.value().versions[i].member);
    FUZZ_CHECK(bare.value().versions[i].facts == package::ManifestFacts{});
  }
  if (ref::checkDocument(input) != ref::Verdict::Accept) return 0;  // deeper than the reference reads
  checkIndex(input, index.value());
  return 0;
}
