// Path lookup. The input is a path and a text (path_input.h).
//
// - a found value is one complete value (by the reference reader), the text
//   up to its end is UTF-8, and its span drops trailing whitespace only;
// - an error lies inside the text and renders as UTF-8;
// - on a text that is a valid document, the outcome is the one a walk over
//   the reference reader's members gives: first member of a name wins, a
//   key applied to anything but an object fails at that value;
// - the outcome, error kind and offset included, is the one that reading
//   the members one by one gives, and the kernels of every instruction set
//   compared (comparedKernels) find the same member candidates.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "compared_kernels.h"
#include "json/error.h"
#include "json/fast_skip.h"
#include "json/locate.h"
#include "json/scanner.h"
#include "json/simd/kernels.h"
#include "json/utf8.h"
#include "path_input.h"
#include "reference.h"

using namespace packspan;
namespace ref = packspan::fuzz::reference;

namespace {

// The lookup with every member read by the scanner, and every member value
// skipped on its own.
json::Lookup locateMemberByMember(std::string_view text, const json::PathKeys& keys) {
  json::Scanner scanner(text);
  std::string scratch;
  for (const std::string& key : keys) {
    if (!scanner.skipWhitespaceExpectMore()) return scanner.takeError();
    if (scanner.peek() != '{') return json::notAnObjectError(text, scanner.pos());
    bool empty = false;
    if (!scanner.beginObject(empty)) return scanner.takeError();
    if (empty) return json::Lookup(std::nullopt);
    for (;;) {
      std::string_view name;
      if (!scanner.readKey(name, scratch)) return scanner.takeError();
      if (name == key) break;
      if (!scanner.skipValue()) return scanner.takeError();
      bool more = false;
      if (!scanner.nextMember(more)) return scanner.takeError();
      if (!more) return json::Lookup(std::nullopt);
    }
  }
  std::size_t begin = 0;
  if (!scanner.skipValue(&begin)) return scanner.takeError();
  const std::size_t bad = json::findInvalidUtf8(text.substr(0, scanner.pos()));
  if (bad < scanner.pos()) return json::JsonError::at(json::ErrorKind::InvalidUtf8, bad);
  return json::Lookup(json::FoundValue{begin, scanner.pos() - begin});
}

// The candidates for the path's first key among the members of the object
// that the text starts with.
void checkMemberCandidates(std::string_view text, const json::PathKeys& keys) {
  std::size_t first = 0;
  while (first < text.size() && ref::isSpace(text[first])) ++first;
  if (keys.empty() || first == text.size() || text[first] != '{') return;
  ++first;
  while (first < text.size() && ref::isSpace(text[first])) ++first;
  const char* const end = text.data() + text.size();
  const char* const from = text.data() + first;
  json::MemberSearch search;
  const char* const found = json::fastFindMember(from, end, keys[0], search);
  FUZZ_CHECK(found == nullptr || (found > text.data() && found <= end));
  if (found != nullptr && !search.closed) FUZZ_CHECK(*found == '"');
  // The stretch said to be checked has its first ill-formed sequence where
  // it is said to be.
  FUZZ_CHECK(search.utf8Checked >= from && search.utf8Checked <= (found == nullptr ? from : found));
  const std::string_view checked(from, static_cast<std::size_t>(search.utf8Checked - from));
  const std::size_t bad = json::findInvalidUtf8(checked);
  FUZZ_CHECK(search.badUtf8 == (bad == checked.size() ? nullptr : from + bad));
  for (const json::simd::Kernels* kernels : json::simd::comparedKernels()) {
    json::MemberSearch same;
    FUZZ_CHECK(kernels->findMember(from, end, keys[0], same) == found);
    FUZZ_CHECK(same.closed == search.closed && same.utf8Checked == search.utf8Checked &&
               same.badUtf8 == search.badUtf8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PathInput input;
  if (!fuzz::splitPathInput(data, size, input)) return -1;
  const json::PathKeys& keys = input.keys;
  const std::string_view text = input.text;
  const json::Lookup outcome = json::locateValue(text, keys);
  const json::FoundValue* found = outcome.ok() && outcome.value() ? &*outcome.value() : nullptr;
  const json::Lookup oneByOne = locateMemberByMember(text, keys);
  FUZZ_CHECK(outcome.ok() == oneByOne.ok());
  if (outcome.ok()) {
    FUZZ_CHECK(outcome.value().has_value() == oneByOne.value().has_value());
    if (found != nullptr)
      FUZZ_CHECK(found->begin == oneByOne.value()->begin && found->length == oneByOne.value()->length);
  } else {
    FUZZ_CHECK(outcome.error().kind == oneByOne.error().kind && outcome.error().offset == oneByOne.error().offset);
  }
  checkMemberCandidates(text, keys);

  if (!outcome.ok()) {
    fuzz::checkError(outcome.error(), text);
  } else if (found != nullptr) {
    const std::size_t end = found->begin + found->length;
    FUZZ_CHECK(found->length > 0 && end <= text.size());
    const ref::ValueEnd value = ref::valueEnd(text, found->begin);
    if (value.verdict != ref::Verdict::TooDeep) FUZZ_CHECK(value.verdict == ref::Verdict::Accept && value.end == end);
    FUZZ_CHECK(ref::isUtf8(text.substr(0, end)));
    const json::ValueSpan span = json::spanOf(*found);
    FUZZ_CHECK(span.start == found->begin && span.start < span.end && span.end <= end);
    FUZZ_CHECK(!ref::isSpace(text[span.end - 1]));
    for (std::size_t i = span.end; i < end; ++i) FUZZ_CHECK(ref::isSpace(text[i]));
  }

  if (ref::checkDocument(text) != ref::Verdict::Accept) return 0;
  const ref::PathEnd expected = ref::walk(text, keys);
  switch (expected.reached) {
    case ref::Reached::Value: FUZZ_CHECK(found != nullptr && found->begin == expected.pos); break;
    case ref::Reached::Missing: FUZZ_CHECK(outcome.ok() && found == nullptr); break;
    case ref::Reached::NotAnObject: FUZZ_CHECK(!outcome.ok() && outcome.error().offset == expected.pos); break;
  }
  return 0;
}
