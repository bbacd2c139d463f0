#include "package/validated.h"

#include "json/fast_skip.h"

namespace packspan::package {

std::optional<std::size_t> memberValueStart(std::string_view text, std::string_view key) {
  if (json::kindOf(text) != json::ValueKind::Object) return std::nullopt;
  json::Scanner s(text);
  std::string scratch;
  bool empty = false;
  if (!s.beginObject(empty) || empty) return std::nullopt;
  for (;;) {
    std::string_view name;
    if (!s.readKey(name, scratch) || s.atEnd()) return std::nullopt;
    if (name == key) return s.pos();
    s.seek(skipValidatedValue(text, s.pos()));
    bool more = false;
    if (!s.nextMember(more) || !more) return std::nullopt;
  }
}

std::optional<std::string_view> validatedField(std::string_view document, std::string_view key) {
  const std::optional<std::size_t> begin = memberValueStart(document, key);
  if (!begin) return std::nullopt;
  return document.substr(*begin, skipValidatedValue(document, *begin) - *begin);
}

std::optional<std::string_view> validatedValueAt(std::string_view document, const std::vector<std::string>& keys) {
  std::size_t begin = 0;
  for (const std::string& key : keys) {
    // The rest of the document from the value on: an object's members end
    // at its closing brace, wherever the text goes on.
    const std::optional<std::size_t> inner = memberValueStart(document.substr(begin), key);
    if (!inner) return std::nullopt;
    begin += *inner;
  }
  return document.substr(begin, skipValidatedValue(document, begin) - begin);
}

std::size_t skipValidatedValue(std::string_view text, std::size_t pos) { return json::skipValidatedValue(text, pos); }

}  // namespace packspan::package
