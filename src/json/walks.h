// The member and element walks over a raw value, written once for both
// kinds of text: `Pass` says how a value is passed over. CheckedPass
// (document.h) reads any text and checks each value's syntax; ValidPass
// (validated.h) passes over the values of a ValidText unchecked.
//
// `Pass` provides `Text` (what a value is handed out as), `Scanner` (made
// from a Text) and `take(Scanner&, Text raw)`: the value at the read
// position, the scanner moved past it, or nothing at unreadable text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/scanner.h"

namespace packspan::json {

// Calls `visit(key, rawValue)` for each member of a raw object, in document
// order, until it returns false. `key` is decoded and valid during the call
// only. Yields nothing for other kinds and stops at unreadable text.
template <class Pass, class Visit>
void walkObject(typename Pass::Text raw, Visit&& visit) {
  if (kindOf(raw) != ValueKind::Object) return;
  typename Pass::Scanner s(raw);
  std::string scratch;
  static_cast<void>(s.walkMembers(scratch, [&](std::string_view key, std::size_t) {
    const std::optional<typename Pass::Text> value = Pass::take(s, raw);
    if (!value) return Walk::Fail;
    return visit(key, *value) ? Walk::Next : Walk::Stop;
  }));
}

// Calls `visit(rawElement)` for each element of a raw array until it
// returns false. Yields nothing for other kinds and stops at unreadable
// text.
template <class Pass, class Visit>
void walkArray(typename Pass::Text raw, Visit&& visit) {
  if (kindOf(raw) != ValueKind::Array) return;
  typename Pass::Scanner s(raw);
  bool empty = false;
  if (!s.beginArray(empty) || empty) return;
  for (;;) {
    const std::optional<typename Pass::Text> element = Pass::take(s, raw);
    if (!element || !visit(*element)) return;
    bool more = false;
    if (!s.nextElement(more) || !more) return;
  }
}

// The raw value of the first member named `key` of a raw object; nothing
// for other kinds, when there is no such member, or at unreadable text
// before it. The walk stops at that value.
template <class Pass>
std::optional<typename Pass::Text> firstMember(typename Pass::Text raw, std::string_view key) {
  if (kindOf(raw) != ValueKind::Object) return std::nullopt;
  typename Pass::Scanner s(raw);
  std::string scratch;
  std::optional<typename Pass::Text> found;
  static_cast<void>(s.walkMembers(scratch, [&](std::string_view name, std::size_t) {
    const std::optional<typename Pass::Text> value = Pass::take(s, raw);
    if (!value) return Walk::Fail;
    if (name != key) return Walk::Next;
    found = value;
    return Walk::Stop;
  }));
  return found;
}

}  // namespace packspan::json
