// Where a value lies in a stored document text, which the constructor
// validated. Offsets count from the first byte of the text; nothing about
// the content is an error here.
#pragma once

#include <optional>
#include <string_view>

#include "json/locate.h"
#include "json/valid_text.h"

namespace packspan::package {

// The span of `raw`, a value's text lying inside `document`, trailing
// whitespace dropped.
[[nodiscard]] json::ValueSpan spanWithin(std::string_view document, std::string_view raw);

// The value at `keys`, walked as locateValue walks a text (over a
// ValidText the walk cannot fail, so it passes over values unchecked). A miss and
// a key applied to a value that is not an object give nothing.
[[nodiscard]] std::optional<json::ValueSpan> positionAt(json::ValidText document, const json::PathKeys& keys);

// The value of the first top-level member named `key` (lookupField), of
// any kind; nothing when there is none.
[[nodiscard]] std::optional<json::ValueSpan> fieldPosition(json::ValidText document, std::string_view key);

}  // namespace packspan::package
