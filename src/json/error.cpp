/*
 * Turns a JsonError into the message a user reads. renderError starts from the error's text and
 * returns it unchanged when the error has no position. Otherwise placeOf scans the text from its
 * start for line and column, and a short window of bytes around the offset is appended with a
 * caret row beneath.
 */
#include "json/error.h"

#include <iterator>

#include "json/utf8.h"

namespace packspan::json {
namespace {

// In the order of ErrorKind.
constexpr std::string_view kTexts[] = {
    "",  // Custom: the error's own text
    "EOF while parsing",
    "Expected this character to be a ':' while parsing",
    "Expected this character to be either a ',' or a ']' while parsing",
    "Expected this character to be either a ',' or a '}' while parsing",
    "Invalid literal (`true`, `false`, or a `null`) while parsing",
    "Invalid JSON value",
    "Expected this character to be '{'",
    "Expected this character to be '['",
    "Invalid escape chars",
    "Invalid number",
    "Invalid UTF-8 characters in json",
    "Control character found while parsing a string",
    "Expected this character to be '\"' or '}'",
    "JSON has a comma after the last value in an array or object",
    "JSON has non-whitespace trailing characters after the value",
};
static_assert(std::size(kTexts) == kErrorKindCount, "one text per kind");

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view errorKindText(ErrorKind kind) {
  auto index = static_cast<std::size_t>(kind);
  // A value outside the enum gives an empty view, like Custom, instead of reading past the table.
  return index < kErrorKindCount ? kTexts[index] : std::string_view();
}

JsonError tooLargeError(std::uint64_t length) {
  return JsonError::unpositioned("Only support JSON less than 4 GB, the input JSON is too large here, len is " +
                                 std::to_string(length));
}

ErrorPlace placeOf(std::uint64_t offset, std::string_view text) {
  // Compared before the cast, so an offset past the end becomes text.size() and the loop below
  // stays inside the text.
  const std::size_t at = offset < text.size() ? static_cast<std::size_t>(offset) : text.size();
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return {at, line, at - lineStart + 1};
}

std::string renderError(const JsonError& error, std::string_view text) {
  std::string out(error.text());
  if (!error.positioned) return out;

  const std::size_t size = text.size();
  const ErrorPlace place = placeOf(error.offset, text);
  const auto offset = static_cast<std::size_t>(place.offset);
  const std::uint64_t line = place.line;
  const std::uint64_t column = place.column;

  // The window reaches 8 bytes to each side, widened (up to 16) so that it
  // does not start or end inside a UTF-8 character.
  std::size_t from = offset < 8 ? 0 : offset - 8;
  while (offset > 8 && offset - from < 17 && from > 0 && isContinuation(text[from])) --from;
  // At offset 20 of 100 ASCII bytes the window is [12, 28): 8 dots, the caret, then 7 dots.
  std::size_t to = offset + 8 < size ? offset + 8 : size;
  while (offset + 8 < size && to - offset < 17 && to < size && isContinuation(text[to - 1])) ++to;

  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  out += "\n\n\t";
  appendLossyUtf8(text.substr(from, to - from), out);
  out += "\n\t";
  out.append(offset - from, '.');
  out += '^';
  // For an error at the end of the text `to` equals `offset`, and the unsigned subtraction would
  // wrap without this test.
  if (to > offset + 1) out.append(to - offset - 1, '.');
  out += '\n';
  return out;
}

}  // namespace packspan::json
