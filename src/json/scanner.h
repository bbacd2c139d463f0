// A forward-only reader over a bounded byte range. It never reads past the
// end of the range and relies on no terminator: a Uint8Array has neither.
//
// Every step returns true on success; on failure it records the first error
// (kind and offset) and returns false. The read position after a failure is
// unspecified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/chars.h"
#include "json/error.h"

namespace packspan::json {

// JSON type of a value, decided by its first byte.
enum class ValueKind : std::uint8_t { Invalid, Null, Boolean, Number, String, Object, Array };

ValueKind kindOfByte(unsigned char first);
inline ValueKind kindOf(std::string_view raw) {
  return raw.empty() ? ValueKind::Invalid : kindOfByte(static_cast<unsigned char>(raw[0]));
}

// What a member visitor tells walkMembers, and what the walk ends with:
// Next goes on (or, as the walk's result, the object ended), Stop ends the
// walk where the visitor left the read position, Fail ends it with the
// scanner's error.
enum class Walk : std::uint8_t { Next, Stop, Fail };

class Scanner {
 public:
  explicit Scanner(std::string_view text, std::size_t pos = 0) : text_(text), pos_(pos) {}

  std::string_view text() const { return text_; }
  std::size_t pos() const { return pos_; }
  void seek(std::size_t pos) { pos_ = pos; }
  bool atEnd() const { return pos_ >= text_.size(); }
  // The byte at the read position; only valid when !atEnd().
  char peek() const { return text_[pos_]; }

  void skipWhitespace();
  // Skips whitespace; fails with Eof when the text ends.
  [[nodiscard]] bool skipWhitespaceExpectMore();

  // Skips whitespace, then reads one complete value with its syntax checked
  // (nested containers included, without recursion). On success the position
  // is just past the value and `begin` (if given) is its first byte.
  [[nodiscard]] bool skipValue(std::size_t* begin = nullptr);

  // Reads the string at the read position (which must be at '"'). `out`
  // views the decoded content: the raw bytes when there is no escape,
  // otherwise `scratch`, into which the content is decoded. An unpaired
  // surrogate escape decodes to U+FFFD.
  [[nodiscard]] bool readString(std::string_view& out, std::string& scratch);
  // skipValue without the fast path, from the read position (no leading
  // whitespace): for the errors, and for tests that compare both paths.
  [[nodiscard]] bool skipValuePrecisely();

  // Like readString, checking the syntax only.
  [[nodiscard]] bool skipString();

  // Opens the object at the read position ('{', else ExpectedObjectStart)
  // and skips the whitespace after it; `empty` is set when the next byte is
  // '}', which is consumed too.
  [[nodiscard]] bool beginObject(bool& empty);
  // Reads a member name (which must start at the read position, else
  // ExpectedQuoteOrObjectEnd), then whitespace, ':' and whitespace.
  [[nodiscard]] bool readKey(std::string_view& key, std::string& scratch);
  // After a member's value: whitespace, then ',' (more = true, whitespace
  // after it skipped) or '}' (more = false).
  [[nodiscard]] bool nextMember(bool& more);

  // Walks the members of the object at the read position: reads each name
  // (decoded into `scratch` if it has escapes) and calls
  // `visit(name, nameAt)` with `nameAt` at the name's opening quote and the
  // read position at the value's first byte. The visitor passes over the
  // value, or reads it, and tells the walk how to go on; the object's own
  // syntax (names, ':' and ',') is checked here.
  template <class Visit>
  [[nodiscard]] Walk walkMembers(std::string& scratch, Visit&& visit) {
    bool empty = false;
    if (!beginObject(empty)) return Walk::Fail;
    for (bool more = !empty; more;) {
      const std::size_t nameAt = pos_;
      std::string_view name;
      if (!readKey(name, scratch)) return Walk::Fail;
      if (const Walk step = visit(name, nameAt); step != Walk::Next) return step;
      if (!nextMember(more)) return Walk::Fail;
    }
    return Walk::Next;
  }

  // Opens the array at the read position ('['); `empty` as for objects.
  [[nodiscard]] bool beginArray(bool& empty);
  // After an element: whitespace, then ',' (more = true) or ']' (more = false).
  [[nodiscard]] bool nextElement(bool& more);

  bool fail(ErrorKind kind, std::size_t offset);
  bool fail(JsonError error);
  const JsonError& error() const { return error_; }
  JsonError takeError() { return std::move(error_); }

 private:
  bool scanStringBody(bool& hasEscape);  // from just after '"' to just after the closing '"'
  bool skipNumber();
  bool skipLiteral(std::string_view word);
  bool skipScalar();
  bool skipMemberName();  // name, whitespace and ':'

  std::string_view text_;
  std::size_t pos_;
  JsonError error_;
};

// Decodes a string body (between the quotes, escapes already checked).
void decodeEscapes(std::string_view body, std::string& out);

}  // namespace packspan::json
