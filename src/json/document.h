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

// The raw text of the value of the first top-level member named `key`;
// nothing when the document is not an object or has no such member.
[[nodiscard]] std::optional<std::string_view> lookupField(std::string_view document, std::string_view key);

// The decoded content of a raw JSON string; nothing for any other kind.
[[nodiscard]] std::optional<std::string> stringContent(std::string_view raw);

// Calls `visit(key, rawValue)` for each member of a raw object, in document
// order, until it returns false. `key` is decoded and valid during the call
// only. Yields nothing for other kinds and stops at unreadable text.
template <class Visit>
void forEachMember(std::string_view raw, Visit&& visit) {
  if (json::kindOf(raw) != json::ValueKind::Object) return;
  json::Scanner s(raw);
  std::string scratch;
  static_cast<void>(s.walkMembers(scratch, [&](std::string_view key, std::size_t) {
    std::size_t begin = 0;
    if (!s.skipValue(&begin)) return json::Walk::Fail;
    return visit(key, raw.substr(begin, s.pos() - begin)) ? json::Walk::Next : json::Walk::Stop;
  }));
}

// Calls `visit(rawElement)` for each element of a raw array until it
// returns false. Yields nothing for other kinds.
template <class Visit>
void forEachElement(std::string_view raw, Visit&& visit) {
  if (json::kindOf(raw) != json::ValueKind::Array) return;
  json::Scanner s(raw);
  bool empty = false;
  if (!s.beginArray(empty) || empty) return;
  for (;;) {
    std::size_t begin = 0;
    if (!s.skipValue(&begin)) return;
    if (!visit(raw.substr(begin, s.pos() - begin))) return;
    bool more = false;
    if (!s.nextElement(more) || !more) return;
  }
}

}  // namespace packspan::json
