// Validating a document, and the checked walks of any text: every value
// they pass over is read with its syntax checked. The unchecked walks of a
// validated text are in validated.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/scanner.h"
#include "json/valid_text.h"
#include "json/walks.h"

namespace packspan::json {

// Exactly one JSON value with only whitespace around it, the whole input
// valid UTF-8, below 4 GiB: the value's bytes, whitespace around it
// excluded. Syntax faults and trailing bytes are reported in preference to
// invalid UTF-8. Offsets in the error count over `input`.
[[nodiscard]] json::Result<ValidText> validateDocument(std::string_view input);

// validateDocument of a copy of `input` at `to` (input.size() bytes), made
// while it is read: the answer is about the copy, whatever happens to the
// input meanwhile, and the text and offsets are in it. All of `input` is
// copied, whatever the answer. A large input is read as it is copied, so
// that its bytes come in from memory once.
[[nodiscard]] json::Result<ValidText> copyAndValidateDocument(std::string_view input, char* to);

// What must hold after the one value of a text, which ends at `end`: only
// whitespace follows, and the text is valid UTF-8 (its first `checked`
// bytes known to be). Trailing bytes are reported in preference to invalid
// UTF-8.
[[nodiscard]] Status checkAfterValue(std::string_view text, std::size_t end, std::size_t checked = 0);

// The raw text of the value of the first top-level member named `key`;
// nothing when the document is not an object or has no such member.
[[nodiscard]] std::optional<std::string_view> lookupField(std::string_view document, std::string_view key);

// The decoded content of a raw JSON string; nothing for any other kind.
[[nodiscard]] std::optional<std::string> stringContent(std::string_view raw);

// How the checked walks pass over a value: with its syntax checked.
struct CheckedPass {
  using Text = std::string_view;
  using Scanner = json::Scanner;
  static std::optional<Text> take(Scanner& s, Text raw) {
    std::size_t begin = 0;
    if (!s.skipValue(&begin)) return std::nullopt;
    return raw.substr(begin, s.pos() - begin);
  }
};

// The members of a raw object, in document order, until `visit(key,
// rawValue)` returns false: walkObject (walks.h), every value checked.
template <class Visit>
void forEachMember(std::string_view raw, Visit&& visit) {
  walkObject<CheckedPass>(raw, visit);
}

// The elements of a raw array until `visit(rawElement)` returns false.
template <class Visit>
void forEachElement(std::string_view raw, Visit&& visit) {
  walkArray<CheckedPass>(raw, visit);
}

}  // namespace packspan::json
