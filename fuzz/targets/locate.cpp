// Path lookup. The input is a path and a text (path_input.h).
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
#include "path_input.h"
#include "reference.h"

using namespace packspan;
namespace ref = packspan::fuzz::reference;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PathInput input;
  if (!fuzz::splitPathInput(data, size, input)) return -1;
  const json::PathKeys& keys = input.keys;
  const std::string_view text = input.text;
  const json::Lookup outcome = json::locateValue(text, keys);
  const json::FoundValue* found = outcome.ok() && outcome.value() ? &*outcome.value() : nullptr;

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
    case ref::Reached::Value:
      FUZZ_CHECK(found != nullptr && found->begin == expected.pos);
      break;
    case ref::Reached::Missing:
      FUZZ_CHECK(outcome.ok() && found == nullptr);
      break;
    case ref::Reached::NotAnObject:
      FUZZ_CHECK(!outcome.ok() && outcome.error().offset == expected.pos);
      break;
  }
  return 0;
}
