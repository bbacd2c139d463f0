// Walking a ValidText. Its syntax is known to be sound, so passing over a
// value needs no checks: only string boundaries and bracket depth, found
// 64 bytes at a time. On text that is not valid the answers are unspecified,
// but nothing outside the text is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/fast_skip.h"
#include "json/scanner.h"
#include "json/valid_text.h"

namespace packspan::json {

// Passes over a value of a ValidText: json::skipValidatedValue.
using json::skipValidatedValue;

// A scanner over a ValidText, which passes over values unchecked and hands
// out the values it passed over as ValidTexts.
class ValidScanner : public json::Scanner {
 public:
  explicit ValidScanner(ValidText text, std::size_t pos = 0) : Scanner(text.view(), pos) {}

  // Moves past the value whose first byte is at the read position.
  void passValue() { seek(skipValidatedValue(text(), pos())); }
  // The value from `begin` to the read position.
  ValidText valueFrom(std::size_t begin) const { return ValidText(text().substr(begin, pos() - begin)); }
};

// Calls `visit(key, rawValue)` for each member of a raw object in document
// order until it returns false; `key` is decoded and valid during the call
// only. Yields nothing for other kinds. The checked walk of any text is in
// document.h.
template <class Visit>
void forEachMember(ValidText raw, Visit&& visit) {
  if (json::kindOf(raw) != json::ValueKind::Object) return;
  ValidScanner s(raw);
  std::string scratch;
  static_cast<void>(s.walkMembers(scratch, [&](std::string_view key, std::size_t) {
    const std::size_t begin = s.pos();
    if (begin >= raw.size()) return json::Walk::Fail;
    s.passValue();
    return visit(key, s.valueFrom(begin)) ? json::Walk::Next : json::Walk::Stop;
  }));
}

// Calls `visit(rawElement)` for each element of a raw array until it
// returns false. Yields nothing for other kinds.
template <class Visit>
void forEachElement(ValidText raw, Visit&& visit) {
  if (json::kindOf(raw) != json::ValueKind::Array) return;
  ValidScanner s(raw);
  bool empty = false;
  if (!s.beginArray(empty) || empty) return;
  for (;;) {
    const std::size_t begin = s.pos();
    if (begin >= raw.size()) return;
    s.passValue();
    if (!visit(s.valueFrom(begin))) return;
    bool more = false;
    if (!s.nextElement(more) || !more) return;
  }
}

// Where the value of the first member named `key` of the object at the
// start of `text` begins; nothing when `text` holds no object or the object
// no such member. The value itself is not read.
[[nodiscard]] std::optional<std::size_t> memberValueStart(ValidText text, std::string_view key);

// The text from that value on: a walk over it, or the read of a string,
// stops at the value's end, which so need not be found first.
[[nodiscard]] inline std::optional<ValidText> fieldOnward(ValidText text, std::string_view key) {
  const std::optional<std::size_t> at = memberValueStart(text, key);
  if (!at) return std::nullopt;
  return ValidText(text.view().substr(*at));
}

// The raw value of the first top-level member named `key`.
[[nodiscard]] std::optional<ValidText> lookupField(ValidText document, std::string_view key);

// The raw value at `keys`, descending through objects by decoded member
// name, the first member of a name winning, as locateValue walks a text.
// Nothing when a key is missing or is applied to a value that is not an
// object. Only the value found is read to its end.
[[nodiscard]] std::optional<ValidText> valueAt(ValidText document, const std::vector<std::string>& keys);

}  // namespace packspan::json
