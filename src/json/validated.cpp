#include "json/validated.h"

namespace packspan::json {
namespace {

// The value that `onward`, a text from a value on, starts with.
ValidText firstValue(ValidText onward) {
  ValidScanner s(onward);
  s.passValue();
  return s.valueFrom(0);
}

}  // namespace

std::optional<std::size_t> memberValueStart(ValidText text, std::string_view key) {
  if (json::kindOf(text) != json::ValueKind::Object) return std::nullopt;
  ValidScanner s(text);
  std::string scratch;
  const json::Walk walk = s.walkMembers(scratch, [&](std::string_view name, std::size_t) {
    if (s.atEnd()) return json::Walk::Fail;
    if (name == key) return json::Walk::Stop;
    s.passValue();
    return json::Walk::Next;
  });
  if (walk != json::Walk::Stop) return std::nullopt;
  return s.pos();
}

std::optional<ValidText> lookupField(ValidText document, std::string_view key) {
  return firstMember<ValidPass>(document, key);
}

std::optional<ValidText> valueAt(ValidText document, const std::vector<std::string>& keys) {
  // Each step views the rest of the document from a value on: an object's
  // members end at its closing brace, wherever the text goes on.
  ValidText at = document;
  for (const std::string& key : keys) {
    const std::optional<ValidText> inner = fieldOnward(at, key);
    if (!inner) return std::nullopt;
    at = *inner;
  }
  return firstValue(at);
}

}  // namespace packspan::json
