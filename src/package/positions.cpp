/*
 * Looks a value up by key path or top-level name, then turns the view it gets back into offsets
 * through spanWithin.
 */
#include "package/positions.h"

#include "json/validated.h"

namespace packspan::package {

json::ValueSpan spanWithin(std::string_view document, std::string_view raw) {
  // Pointer subtraction needs `raw` to view `document`'s own bytes, not a copy: starting 5 bytes
  // in gives offset 5.
  return json::spanOf({static_cast<std::size_t>(raw.data() - document.data()), raw.size()});
}

std::optional<json::ValueSpan> positionAt(json::ValidText document, const json::PathKeys& keys) {
  const std::optional<json::ValidText> raw = json::valueAt(document, keys);
  if (!raw) return std::nullopt;
  return spanWithin(document, *raw);
}

std::optional<json::ValueSpan> fieldPosition(json::ValidText document, std::string_view key) {
  const std::optional<json::ValidText> raw = json::lookupField(document, key);
  if (!raw) return std::nullopt;
  return spanWithin(document, *raw);
}

}  // namespace packspan::package
