/*
 * Finds a value in a validated document, by key path or top-level name, and reports its place: the
 * walk yields a view into the document's bytes, and pointer distance gives the offset.
 */
#include "package/positions.h"

#include "package/validated.h"

namespace packspan::package {

json::ValueSpan spanWithin(std::string_view document, std::string_view raw) {
  // `raw` must view `document`'s own memory, as a copy has no meaningful distance: in `{"a": 1}`
  // the value 1 gives offset 6, size 1.
  return json::spanOf({static_cast<std::size_t>(raw.data() - document.data()), raw.size()});
}

std::optional<json::ValueSpan> positionAt(ValidText document, const json::PathKeys& keys) {
  const std::optional<ValidText> raw = valueAt(document, keys);
  if (!raw) return std::nullopt;
  return spanWithin(document, *raw);
}

std::optional<json::ValueSpan> fieldPosition(ValidText document, std::string_view key) {
  const std::optional<ValidText> raw = lookupField(document, key);
  if (!raw) return std::nullopt;
  return spanWithin(document, *raw);
}

}  // namespace packspan::package
