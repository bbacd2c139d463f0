// Errors of the JSON reader: a kind, a byte offset, and (for record reading
// and type errors) a free text. Rendering adds line, column and an excerpt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace packspan::json {

// Kind numbers order the message table; 20..23 are the lookup misses that a
// path lookup reports as "not found".
enum class ErrorKind : std::uint8_t {
  Custom = 0,                     // free text in JsonError::message
  Eof = 2,                        // `{"a":`
  ExpectedColon = 3,              // `{"a" 1}`
  ExpectedArrayCommaOrEnd = 4,    // `[1 2]`
  ExpectedObjectCommaOrEnd = 5,   // `{"a":1 "b":2}`
  InvalidLiteral = 6,             // `[tru]`
  InvalidValue = 7,               // `[x]`
  ExpectedObjectStart = 8,
  ExpectedArrayStart = 9,
  InvalidEscape = 10,             // `["\x"]`
  InvalidNumber = 11,             // `[-]`, `[1.]`
  NumberOutOfRange = 12,
  InvalidUnicode = 13,
  InvalidUtf8 = 14,               // bytes that are not UTF-8
  ControlCharacter = 15,          // a raw byte below 0x20 inside a string
  ExpectedQuoteOrObjectEnd = 16,  // `{1}`, `{"a":1,}`
  TrailingComma = 17,             // `[1,]`
  TrailingCharacters = 18,        // `{} x`
  DepthLimit = 19,
  GetEmptyObject = 20,
  GetUnknownKey = 21,
  GetEmptyArray = 22,
  GetIndexOutOfArray = 23,
  UnexpectedVisitedType = 24,
  InvalidSurrogate = 25,
};

inline constexpr int kErrorKindCount = 26;

// The fixed text of a kind; empty for Custom.
std::string_view errorKindText(ErrorKind kind);

struct JsonError {
  ErrorKind kind = ErrorKind::Custom;
  std::uint64_t offset = 0;
  bool positioned = true;  // false: the message has no " at line ..." suffix
  std::string message;     // the free text of a Custom error

  static JsonError at(ErrorKind kind, std::uint64_t offset) { return {kind, offset, true, {}}; }
  static JsonError custom(std::string text, std::uint64_t offset) {
    return {ErrorKind::Custom, offset, true, std::move(text)};
  }
  static JsonError unpositioned(std::string text) { return {ErrorKind::Custom, 0, false, std::move(text)}; }

  std::string_view text() const { return kind == ErrorKind::Custom ? std::string_view(message) : errorKindText(kind); }
  bool isLookupMiss() const {
    auto k = static_cast<int>(kind);
    return k >= 20 && k <= 23;
  }
};

// Where a positioned error stands in the text it was found in: the byte
// offset (at most the text's length) and its line and column, 1-based and
// counted in bytes, as the message gives them.
struct ErrorPlace {
  std::uint64_t offset = 0;
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};
ErrorPlace placeOf(std::uint64_t offset, std::string_view text);

// The message the user sees: the kind's text, and for a positioned error
// " at line L column C" and the excerpt block, computed over `text`.
std::string renderError(const JsonError& error, std::string_view text);

// Texts 4 GiB and longer cannot be addressed with 32-bit offsets.
inline constexpr std::uint64_t kMaxTextLength = 0xFFFFFFFFull;
JsonError tooLargeError(std::uint64_t length);

}  // namespace packspan::json
