// Walking a document text that validateDocument has accepted. Its syntax is
// known to be sound, so passing over a value needs no checks: only string
// boundaries and bracket depth, found 64 bytes at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/scanner.h"

namespace packspan::package {

// The offset just past the value whose first byte is at `pos`. `text` must
// hold valid JSON from `pos` on; on text that does not, the result is some
// offset up to text.size(), and nothing outside `text` is read.
std::size_t skipValidatedValue(std::string_view text, std::size_t pos);

// Like forEachMember (document.h), for a raw object inside a validated
// text: `visit(key, rawValue)` for each member in document order until it
// returns false. Keys are decoded and valid during the call only.
template <class Visit>
void forEachValidatedMember(std::string_view raw, Visit&& visit) {
  if (json::kindOf(raw) != json::ValueKind::Object) return;
  json::Scanner s(raw);
  std::string scratch;
  bool empty = false;
  if (!s.beginObject(empty) || empty) return;
  for (;;) {
    std::string_view key;
    if (!s.readKey(key, scratch)) return;
    const std::size_t begin = s.pos();  // readKey leaves the value's first byte here
    if (begin >= raw.size()) return;
    const std::size_t end = skipValidatedValue(raw, begin);
    if (!visit(key, raw.substr(begin, end - begin))) return;
    s.seek(end);
    bool more = false;
    if (!s.nextMember(more) || !more) return;
  }
}

// Where the value of the first member named `key` of the object at the
// start of `text` begins; nothing when `text` holds no object or the object
// no such member. The value itself is not read.
std::optional<std::size_t> memberValueStart(std::string_view text, std::string_view key);

// lookupField (document.h) over a validated text: the raw value of the
// first top-level member named `key`.
std::optional<std::string_view> validatedField(std::string_view document, std::string_view key);

// The raw value at `keys`, descending through objects by decoded member
// name, the first member of a name winning, as locateValue walks a text.
// Nothing when a key is missing or is applied to a value that is not an
// object. Only the value found is read to its end.
std::optional<std::string_view> validatedValueAt(std::string_view document, const std::vector<std::string>& keys);

}  // namespace packspan::package
