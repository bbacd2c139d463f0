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
#include "json/walks.h"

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

// How the walks of a ValidText pass over a value: unchecked, bracket depth
// and string boundaries only.
struct ValidPass {
  using Text = ValidText;
  using Scanner = ValidScanner;
  static std::optional<Text> take(Scanner& s, Text raw) {
    const std::size_t begin = s.pos();
    if (begin >= raw.size()) return std::nullopt;
    s.passValue();
    return s.valueFrom(begin);
  }
};

// The members of a raw object in document order until `visit(key,
// rawValue)` returns false: walkObject (walks.h) with the values unchecked.
// The checked walk of any text is in document.h.
template <class Visit>
void forEachMember(ValidText raw, Visit&& visit) {
  walkObject<ValidPass>(raw, visit);
}

// The elements of a raw array until `visit(rawElement)` returns false.
template <class Visit>
void forEachElement(ValidText raw, Visit&& visit) {
  walkArray<ValidPass>(raw, visit);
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
