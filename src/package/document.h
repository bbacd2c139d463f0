// Reading operations over the stored text of one package document. The text
// was validated once (validateDocument); every operation re-reads only what
// it needs and keeps nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/scanner.h"

namespace packspan::package {

// The bytes of the top-level value of a validated input: `begin`/`end` into
// the input, whitespace around the value excluded.
struct DocumentRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Exactly one JSON value with only whitespace around it, the whole input
// valid UTF-8, below 4 GiB. Syntax faults and trailing bytes are reported in
// preference to invalid UTF-8. Offsets in the error count over `input`.
std::optional<json::JsonError> validateDocument(std::string_view input, DocumentRange& range);

// validateDocument of a copy of `input` at `to` (input.size() bytes), made
// while it is read: the answer is about the copy, whatever happens to the
// input meanwhile, and offsets count over it. All of `input` is copied,
// whatever the answer. A large input is read as it is copied, so that its
// bytes come in from memory once.
std::optional<json::JsonError> copyAndValidateDocument(std::string_view input, char* to, DocumentRange& range);

// The raw text of the value of the first top-level member named `key`;
// nothing when the document is not an object or has no such member.
std::optional<std::string_view> lookupField(std::string_view document, std::string_view key);

// The decoded content of a raw JSON string; nothing for any other kind.
std::optional<std::string> stringContent(std::string_view raw);

// Calls `visit(key, rawValue)` for each member of a raw object, in document
// order, until it returns false. `key` is decoded and valid during the call
// only. Yields nothing for other kinds and stops at unreadable text.
template <class Visit>
void forEachMember(std::string_view raw, Visit&& visit) {
  if (json::kindOf(raw) != json::ValueKind::Object) return;
  json::Scanner s(raw);
  std::string scratch;
  bool empty = false;
  if (!s.beginObject(empty) || empty) return;
  for (;;) {
    std::string_view key;
    std::size_t begin = 0;
    if (!s.readKey(key, scratch) || !s.skipValue(&begin)) return;
    if (!visit(key, raw.substr(begin, s.pos() - begin))) return;
    bool more = false;
    if (!s.nextMember(more) || !more) return;
  }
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

}  // namespace packspan::package
