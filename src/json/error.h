// Errors of the JSON reader: a kind, a byte offset, and (for record reading
// and type errors) a free text. Rendering adds line, column and an excerpt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace packspan::json {

// What went wrong; each kind but Custom has a fixed text (errorKindText),
// and the numbers index the table of those texts.
enum class ErrorKind : std::uint8_t {
  Custom,                    // free text in JsonError::message
  Eof,                       // `{"a":`
  ExpectedColon,             // `{"a" 1}`
  ExpectedArrayCommaOrEnd,   // `[1 2]`
  ExpectedObjectCommaOrEnd,  // `{"a":1 "b":2}`
  InvalidLiteral,            // `[tru]`
  InvalidValue,              // `[x]`
  ExpectedObjectStart,
  ExpectedArrayStart,
  InvalidEscape,             // `["\x"]`
  InvalidNumber,             // `[-]`, `[1.]`
  InvalidUtf8,               // bytes that are not UTF-8
  ControlCharacter,          // a raw byte below 0x20 inside a string
  ExpectedQuoteOrObjectEnd,  // `{1}`, `{"a":1,}`
  TrailingComma,             // `[1,]`
  TrailingCharacters,        // `{} x`
};

inline constexpr std::size_t kErrorKindCount = static_cast<std::size_t>(ErrorKind::TrailingCharacters) + 1;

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
};

// A value, or the error that kept it from being read: the one result type
// of the core and the binding. `E` is JsonError unless a failure carries
// more than a JsonError can (where it stands, what was being read, the
// binding's ModuleError).
template <class T, class E = JsonError>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<T, E>);

 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  T& value() & { return *std::get_if<0>(&state_); }
  const T& value() const& { return *std::get_if<0>(&state_); }
  T&& value() && { return std::move(*std::get_if<0>(&state_)); }
  E& error() & { return *std::get_if<1>(&state_); }
  const E& error() const& { return *std::get_if<1>(&state_); }
  E&& error() && { return std::move(*std::get_if<1>(&state_)); }

 private:
  std::variant<T, E> state_;
};

// Success with nothing to give, or the error.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

using Status = Result<void>;

// Where a positioned error stands in the text it was found in: the byte
// offset (at most the text's length) and its line and column, 1-based and
// counted in bytes, as the message gives them.
struct ErrorPlace {
  std::uint64_t offset = 0;
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};
[[nodiscard]] ErrorPlace placeOf(std::uint64_t offset, std::string_view text);

// The message the user sees: the kind's text, and for a positioned error
// " at line L column C" and the excerpt block, computed over `text`.
[[nodiscard]] std::string renderError(const JsonError& error, std::string_view text);

// Texts 4 GiB and longer cannot be addressed with 32-bit offsets.
inline constexpr std::uint64_t kMaxTextLength = 0xFFFFFFFFull;
[[nodiscard]] JsonError tooLargeError(std::uint64_t length);

}  // namespace packspan::json
