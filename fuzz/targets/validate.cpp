// Whole-document validation and the reading operations over a validated
// document. The input is the document's bytes.
//
// - validateDocument accepts exactly what the reference reader accepts;
// - an error lies inside the input and renders as UTF-8;
// - an accepted document's range is the value without its surrounding
//   whitespace, the same value that a lookup with no keys finds;
// - member and element iteration, lookupField and stringContent give the
//   names, values and contents that the reference reader finds;
// - any bytes convert to UTF-16 as their lossy UTF-8 form does, and every
//   instruction set's UTF-8 check finds the first ill-formed sequence that
//   the sequence-by-sequence one finds;
// - a container read as it is copied (copying as little ahead as the
//   reading allows) ends where the skip of the finished text ends, and the
//   copy is whole; the kernels of every instruction set
//   compared (comparedKernels) give the same answers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "compared_kernels.h"
#include "json/document.h"
#include "json/error.h"
#include "json/fast_skip.h"
#include "json/locate.h"
#include "json/scanner.h"
#include "json/simd/kernels.h"
#include "json/utf8.h"
#include "reference.h"

namespace {

using namespace packspan;
namespace ref = packspan::fuzz::reference;

bool isUtf8Message(const std::string& message) { return json::findInvalidUtf8(message) == message.size(); }

// A string's content is its body decoded; other kinds have none.
void checkContent(std::string_view raw) {
  const std::optional<std::string> content = json::stringContent(raw);
  FUZZ_CHECK(content.has_value() == (raw[0] == '"'));
  if (!content) return;
  FUZZ_CHECK(*content == ref::decodeString(raw.substr(1, raw.size() - 2)));
  FUZZ_CHECK(isUtf8Message(*content));
}

void checkMembers(std::string_view doc) {
  checkContent(doc);
  const std::vector<ref::Child> expected = ref::children(doc, 0);
  std::vector<ref::Child> seen;
  if (doc[0] == '{') {
    json::forEachMember(doc, [&](std::string_view key, std::string_view raw) {
      seen.push_back({std::string(key), static_cast<std::size_t>(raw.data() - doc.data()),
                      static_cast<std::size_t>(raw.data() - doc.data()) + raw.size()});
      return true;
    });
  } else {
    json::forEachElement(doc, [&](std::string_view raw) {
      const auto begin = static_cast<std::size_t>(raw.data() - doc.data());
      seen.push_back({std::string(), begin, begin + raw.size()});
      return true;
    });
  }
  FUZZ_CHECK(seen.size() == expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    FUZZ_CHECK(seen[i].name == expected[i].name);
    FUZZ_CHECK(seen[i].begin == expected[i].begin && seen[i].end == expected[i].end);
    checkContent(doc.substr(seen[i].begin, seen[i].end - seen[i].begin));
  }
  if (doc[0] != '{') {
    FUZZ_CHECK(!json::lookupField(doc, "").has_value());
    return;
  }
  // The first member of each name is the one found; a name that no member
  // has finds nothing.
  std::set<std::string> looked;
  for (const ref::Child& member : expected) {
    if (looked.size() == 32) break;
    if (!looked.insert(member.name).second) continue;
    const std::optional<std::string_view> raw = json::lookupField(doc, member.name);
    FUZZ_CHECK(raw.has_value());
    FUZZ_CHECK(raw->data() == doc.data() + member.begin && raw->size() == member.end - member.begin);
  }
  std::string absent = "absent";
  while (looked.count(absent) != 0) absent += '!';
  if (expected.size() <= 32) FUZZ_CHECK(!json::lookupField(doc, absent).has_value());
}

void checkCopyingSkip(std::string_view input) {
  std::size_t begin = 0;
  while (begin < input.size() && ref::isSpace(input[begin])) ++begin;
  if (begin == input.size() || (input[begin] != '{' && input[begin] != '[')) return;
  const char* const from = input.data() + begin;
  const std::size_t size = input.size() - begin;
  const char* const skipped = json::fastSkipValue(from, input.data() + input.size());
  for (const json::simd::Kernels* kernels : json::simd::comparedKernels()) {
    FUZZ_CHECK(kernels->skipValue(from, input.data() + input.size()) == skipped);
    const std::unique_ptr<char[]> to(new char[size]);
    to[0] = from[0];
    std::size_t ascii = 0;
    const char* const after = kernels->copySkipContainer(from, to.get(), size, 1, 0, &ascii);
    FUZZ_CHECK((after == nullptr) == (skipped == nullptr));
    FUZZ_CHECK(after == nullptr || after - to.get() == skipped - from);
    FUZZ_CHECK(std::memcmp(to.get(), from, size) == 0);
    // All ASCII is seen as such; otherwise the ASCII prefix ends at the
    // first block that is not ASCII, and a container holds no other byte
    // from 0x80 on before it.
    const auto isHigh = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    const char* const copy = to.get();
    if (std::none_of(from, from + size, isHigh)) FUZZ_CHECK(ascii == size);
    FUZZ_CHECK(ascii == size ||
               (ascii % 64 == 0 && std::any_of(copy + ascii, copy + std::min(ascii + 64, size), isHigh)));
    if (after != nullptr) FUZZ_CHECK(std::none_of(copy, std::min(copy + ascii, after), isHigh));
  }
}

}  // namespace

// The UTF-16 form of any bytes has as many units as counted and, encoded as
// UTF-8 again, is their lossy UTF-8 form (each ill-formed sequence U+FFFD).
void checkUtf16(std::string_view bytes) {
  const std::size_t n = json::utf16Length(bytes);
  std::u16string units(n + 1, u'#');
  FUZZ_CHECK(json::writeUtf16(bytes, units.data()) == units.data() + n);
  FUZZ_CHECK(units[n] == u'#');
  std::string encoded;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      FUZZ_CHECK(i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else {
      FUZZ_CHECK(cp < 0xDC00 || cp > 0xDFFF);
    }
    ref::appendUtf8(cp, encoded);
  }
  std::string lossy;
  json::appendLossyUtf8(bytes, lossy);
  FUZZ_CHECK(encoded == lossy);
}

void checkUtf8(std::string_view bytes) {
  const std::size_t bad = json::findInvalidUtf8(bytes);
  for (const json::simd::Kernels* kernels : json::simd::comparedKernels()) {
    FUZZ_CHECK(kernels->findInvalidUtf8(bytes) == bad);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkCopyingSkip(input);
  checkUtf16(input);
  checkUtf8(input);
  const json::Result<json::ValidText> valid = json::validateDocument(input);

  const ref::Verdict expected = ref::checkDocument(input);
  if (expected != ref::Verdict::TooDeep) FUZZ_CHECK(valid.ok() == (expected != ref::Verdict::Reject));

  if (!valid.ok()) {
    fuzz::checkError(valid.error(), input);
    return 0;
  }

  const auto begin = static_cast<std::size_t>(valid.value().data() - input.data());
  const std::size_t end = begin + valid.value().size();
  FUZZ_CHECK(begin < end && end <= size);
  for (std::size_t i = 0; i < begin; ++i) FUZZ_CHECK(ref::isSpace(input[i]));
  for (std::size_t i = end; i < size; ++i) FUZZ_CHECK(ref::isSpace(input[i]));
  const std::string_view doc = input.substr(begin, end - begin);
  FUZZ_CHECK(json::kindOf(doc) != json::ValueKind::Invalid);

  const json::Lookup whole = json::locateValue(input, {});
  FUZZ_CHECK(whole.ok() && whole.value().has_value() && whole.value()->begin == begin);
  FUZZ_CHECK(json::spanOf(*whole.value()).end == end);

  if (expected == ref::Verdict::Accept) checkMembers(doc);
  return 0;
}
