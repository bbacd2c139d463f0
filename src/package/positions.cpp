#include "package/positions.h"

#include "package/document.h"

namespace packspan::package {

json::ValueSpan spanWithin(std::string_view document, std::string_view raw) {
  json::LookupOutcome found;
  found.status = json::LookupOutcome::Status::Found;
  found.begin = static_cast<std::size_t>(raw.data() - document.data());
  found.length = raw.size();
  return json::spanOf(document, 0, found);
}

std::optional<json::ValueSpan> positionAt(std::string_view document, const json::PathKeys& keys) {
  const json::LookupOutcome outcome = json::locateValue(document, keys);
  if (!outcome.found()) return std::nullopt;
  return json::spanOf(document, 0, outcome);
}

std::optional<json::ValueSpan> fieldPosition(std::string_view document, std::string_view key) {
  const std::optional<std::string_view> raw = lookupField(document, key);
  if (!raw) return std::nullopt;
  return spanWithin(document, *raw);
}

}  // namespace packspan::package
