// Naming what a JSON value holds, for "invalid type" and "invalid value"
// messages: `string "x"`, `integer `5``, `floating point `1.5``,
// `boolean `true``, `sequence`, `map`, `null`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/error.h"

namespace packspan::json {

// Document text quoted in a message (a string's content, a number, a key)
// is cut to this many bytes at a character boundary and marked as cut with
// "...", so that a message stays short whatever the document holds.
inline constexpr std::size_t kMaxQuotedBytes = 64;

// Appends `text`, cut so.
void appendExcerpt(std::string_view text, std::string& out);

// `raw` is one complete, well-formed value. A string's content and a
// number's text are quoted as excerpts.
std::string describeValue(std::string_view raw);

// "invalid type: {found}, expected {expectation}" (for null:
// "invalid type: null, expected {expectation}"), positioned at `offset`.
[[nodiscard]] JsonError invalidTypeError(std::string_view raw, std::string_view expectation, std::size_t offset);

// "invalid value: {found}, expected {expectation}".
[[nodiscard]] JsonError invalidValueError(std::string_view raw, std::string_view expectation, std::size_t offset);

// "invalid length {length}, expected {expectation}".
[[nodiscard]] JsonError invalidLengthError(std::size_t length, std::string_view expectation, std::size_t offset);

// "duplicate field `{name}`".
[[nodiscard]] JsonError duplicateFieldError(std::string_view name, std::size_t offset);

// Floating-point numbers in their shortest round-trip form, always with a
// decimal point: `1.5`, `1.0`.
std::string formatFloat(double value);

}  // namespace packspan::json
