/*
 * Finds the bounds of the one value in an input, or its first reported fault, and answers field
 * lookups by walking the raw members up to the match, whose raw value stringContent can decode.
 */
#include "package/document.h"

#include "json/utf8.h"

namespace packspan::package {

std::optional<json::JsonError> validateDocument(std::string_view input, DocumentRange& range) {
  if (input.size() > json::kMaxTextLength) return json::tooLargeError(input.size());
  json::Scanner s(input);
  if (!s.skipValue(&range.begin)) return s.takeError();
  // For {} followed by a space and x, the range is 0 to 2 and the error offset is 3.
  range.end = s.pos();
  s.skipWhitespace();
  if (!s.atEnd()) return json::JsonError::at(json::ErrorKind::TrailingCharacters, s.pos());
  const std::size_t bad = json::findInvalidUtf8(input);
  if (bad < input.size()) return json::JsonError::at(json::ErrorKind::InvalidUtf8, bad);
  return std::nullopt;
}

std::optional<std::string_view> lookupField(std::string_view document, std::string_view key) {
  std::optional<std::string_view> found;
  forEachMember(document, [&](std::string_view name, std::string_view value) {
    if (name != key) return true;
    found = value;
    return false;
  });
  return found;
}

std::optional<std::string> stringContent(std::string_view raw) {
  if (json::kindOf(raw) != json::ValueKind::String) return std::nullopt;
  std::string out;
  // Drops the two quotes, so raw must be one complete string value.
  json::decodeEscapes(raw.substr(1, raw.size() - 2), out);
  return out;
}

}  // namespace packspan::package
