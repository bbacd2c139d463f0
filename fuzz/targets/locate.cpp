// Path lookup. The input is the path's keys and then the text, each
// followed by the separator byte 0x01 but the last: `versions\x01dist\x01{...}`
// looks up ["versions", "dist"] in `{...}`; an input without the separator
// is a text and an empty path.
//
// - a found value is one complete value (by the reference reader), the text
//   up to its end is UTF-8, and its span drops trailing whitespace only;
// - an error lies inside the text and renders as UTF-8;
// - on a text that is a valid document, the outcome is the one a walk over
//   the reference reader's members gives: first member of a name wins, a
//   key applied to anything but an object fails at that value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "json/error.h"
#include "json/locate.h"
#include "json/scanner.h"
#include "json/utf8.h"
#include "reference.h"

namespace {

using namespace packspan;
namespace ref = packspan::fuzz::reference;

constexpr char kSeparator = '\x01';
constexpr std::size_t kMaxKeys = 16;

enum class Expect { Found, NotFound, NotAnObject };

struct Walk {
  Expect expect = Expect::Found;
  std::size_t pos = 0;  // Found: the value's first byte; NotAnObject: the value a key met
};

Walk walk(std::string_view text, const json::PathKeys& keys) {
  std::size_t pos = 0;
  while (ref::isSpace(text[pos])) ++pos;
  for (const std::string& key : keys) {
    if (text[pos] != '{') return {Expect::NotAnObject, pos};
    bool found = false;
    for (const ref::Child& member : ref::children(text, pos)) {
      if (member.name == key) {
        pos = member.begin;
        found = true;
        break;
      }
    }
    if (!found) return {Expect::NotFound, 0};
  }
  return {Expect::Found, pos};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  json::PathKeys keys;
  for (std::size_t cut; (cut = input.find(kSeparator)) != std::string_view::npos;) {
    if (keys.size() == kMaxKeys) return -1;
    keys.emplace_back(input.substr(0, cut));
    input.remove_prefix(cut + 1);
  }
  const std::string_view text = input;
  const json::LookupOutcome outcome = json::locateValue(text, keys);

  if (outcome.failed()) {
    FUZZ_CHECK(!outcome.error.isLookupMiss());
    FUZZ_CHECK(outcome.error.offset <= text.size());
    const std::string message = json::renderError(outcome.error, text);
    FUZZ_CHECK(json::findInvalidUtf8(message) == message.size());
  } else if (outcome.found()) {
    const std::size_t end = outcome.begin + outcome.length;
    FUZZ_CHECK(outcome.length > 0 && end <= text.size());
    const ref::ValueEnd value = ref::valueEnd(text, outcome.begin);
    if (value.verdict != ref::Verdict::TooDeep) FUZZ_CHECK(value.verdict == ref::Verdict::Accept && value.end == end);
    FUZZ_CHECK(ref::isUtf8(text.substr(0, end)));
    const json::ValueSpan span = json::spanOf(text, 0, outcome);
    FUZZ_CHECK(span.start == outcome.begin && span.start < span.end && span.end <= end);
    FUZZ_CHECK(!ref::isSpace(text[span.end - 1]));
    for (std::size_t i = span.end; i < end; ++i) FUZZ_CHECK(ref::isSpace(text[i]));
  }

  if (ref::checkDocument(text) != ref::Verdict::Accept) return 0;
  const Walk expected = walk(text, keys);
  switch (expected.expect) {
    case Expect::Found:
      FUZZ_CHECK(outcome.found() && outcome.begin == expected.pos);
      break;
    case Expect::NotFound:
      FUZZ_CHECK(outcome.status == json::LookupOutcome::Status::NotFound);
      break;
    case Expect::NotAnObject:
      FUZZ_CHECK(outcome.failed() && outcome.error.offset == expected.pos);
      break;
  }
  return 0;
}
