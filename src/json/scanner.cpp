/*
 * Checks and reads JSON text by moving one read position forward through a bounded view, checking
 * the bounds before it advances. Small steps for strings, numbers, literals and the punctuation of
 * containers share that position and the error slot, and a failed step returns false up through
 * its callers. To walk an object or array, a caller opens it, passes over a value, then asks
 * whether another follows, until the closing bracket is consumed. Skipping a whole value tries a
 * fast routine first and falls back to a loop built from the same small steps. Strings are checked
 * first and decoded only when they hold an escape.
 */
#include "json/scanner.h"

#include "json/chars.h"
#include "json/fast_skip.h"
#include "json/kind_stack.h"
#include "json/simd/string_scan.h"
#include "json/utf8.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace packspan::json {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `p`, if there are four before `end`.
bool hex4(const char* p, const char* end, std::uint32_t& out) {
  // Comparing the remaining length avoids forming `p + 4`, which could lie beyond the range.
  if (end - p < 4) return false;
  out = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hexValue(p[i]);
    if (digit < 0) return false;
    // Each digit shifts the earlier ones up four bits: "00e9" gives 0, 0, 0xE, then 0xE9.
    out = out << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

}  // namespace

// Looks at one byte only, so "nope" still counts as Null; the syntax is checked when the value is
// skipped. Leading whitespace gives Invalid.
ValueKind kindOfByte(unsigned char first) {
  switch (first) {
    case 'n': return ValueKind::Null;
    case 't':
    case 'f': return ValueKind::Boolean;
    case '"': return ValueKind::String;
    case '{': return ValueKind::Object;
    case '[': return ValueKind::Array;
    default: return (first == '-' || isDigit(static_cast<char>(first))) ? ValueKind::Number : ValueKind::Invalid;
  }
}

// Returns false so that a step can record its error and leave in one statement. A later call
// overwrites the error, so callers must return at once to keep the first one.
bool Scanner::fail(ErrorKind kind, std::size_t offset) {
  error_ = JsonError::at(kind, offset);
  return false;
}

bool Scanner::fail(JsonError error) {
  error_ = std::move(error);
  return false;
}

void Scanner::skipWhitespace() {
  while (pos_ < text_.size() && isWhitespace(text_[pos_])) ++pos_;
}

bool Scanner::skipWhitespaceExpectMore() {
  skipWhitespace();
  return atEnd() ? fail(ErrorKind::Eof, text_.size()) : true;
}

// Works on a local pointer and stores `pos_` only at the closing quote. `hasEscape` is set but
// never cleared, so the caller must start it at false.
bool Scanner::scanStringBody(bool& hasEscape) {
  const char* const base = text_.data();
  const char* const end = base + text_.size();
  const char* p = base + pos_;
  for (;;) {
    p = findStringSpecial(p, end);
    if (p == end) return fail(ErrorKind::Eof, text_.size());
    const char c = *p;
    if (c == '"') {
      pos_ = static_cast<std::size_t>(p - base) + 1;
      return true;
    }
    if (c != '\\') return fail(ErrorKind::ControlCharacter, static_cast<std::size_t>(p - base));
    hasEscape = true;
    if (end - p < 2) return fail(ErrorKind::Eof, text_.size());
    // An accepted escape is stepped over whole, so the quote in `\"` is not taken for the end of
    // the string, nor the second backslash in `\\` for a new escape.
    switch (p[1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': p += 2; break;
      case 'u':
        for (int i = 2; i < 6; ++i) {
          if (end - p <= i) return fail(ErrorKind::Eof, text_.size());
          if (hexValue(p[i]) < 0) return fail(ErrorKind::InvalidEscape, static_cast<std::size_t>(p + i - base));
        }
        p += 6;
        break;
      default: return fail(ErrorKind::InvalidEscape, static_cast<std::size_t>(p + 1 - base));
    }
  }
}

bool Scanner::skipString() {
  bool hasEscape = false;
  ++pos_;  // the opening quote
  return scanStringBody(hasEscape);
}

bool Scanner::readString(std::string_view& out, std::string& scratch) {
  const std::size_t start = ++pos_;
  bool hasEscape = false;
  if (!scanStringBody(hasEscape)) return false;
  // `pos_` is now past the closing quote, hence the extra 1: for `"ab"` at offset 0, start is 1
  // and `pos_` is 4, which leaves 2 bytes.
  const std::string_view body = text_.substr(start, pos_ - 1 - start);
  if (!hasEscape) {
    out = body;
    return true;
  }
  // `decodeEscapes` appends, so what an earlier string left must go first. A view of `scratch`
  // from an earlier call does not survive this.
  scratch.clear();
  decodeEscapes(body, scratch);
  out = scratch;
  return true;
}

// The escapes were checked when the string was scanned, but the bytes are
// read again here and may have changed since: a caller's memory can be
// shared with another thread. So nothing past `body` is read, and an escape
// that is no longer well-formed decodes to U+FFFD.
void decodeEscapes(std::string_view body, std::string& out) {
  // Enough for a checked body, since no escape grows: two bytes become one, six become at most
  // three, and a surrogate pair's twelve become four.
  out.reserve(out.size() + body.size());
  const char* p = body.data();
  const char* const end = p + body.size();
  while (p < end) {
    const char* slash = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
    if (slash == nullptr) {
      out.append(p, end);
      return;
    }
    out.append(p, slash);
    if (end - slash < 2) {
      appendCodePoint(0xFFFD, out);
      return;
    }
    const char e = slash[1];
    p = slash + 2;
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        std::uint32_t cp = 0;
        // `p` stays just after the `u` here, so the bytes that follow are decoded as ordinary
        // content.
        if (!hex4(p, end, cp)) {
          appendCodePoint(0xFFFD, out);
          break;
        }
        p += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A high surrogate pairs with a directly following low one.
          std::uint32_t low = 0;
          if (end - p >= 6 && p[0] == '\\' && p[1] == 'u' && hex4(p + 2, end, low) && low >= 0xDC00 && low <= 0xDFFF) {
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            p += 6;
          } else {
            cp = 0xFFFD;
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          cp = 0xFFFD;
        }
        appendCodePoint(cp, out);
        break;
      }
      case '"':
      case '\\':
      case '/': out += e; break;
      default: appendCodePoint(0xFFFD, out); break;
    }
  }
}

// Comparing byte by byte puts the error at the first difference: `trux` fails at its fourth byte,
// while a text ending after `tr` is Eof. Bytes after the word are left to the caller.
bool Scanner::skipLiteral(std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (pos_ + i >= text_.size()) return fail(ErrorKind::Eof, text_.size());
    if (text_[pos_ + i] != word[i]) return fail(ErrorKind::InvalidLiteral, pos_ + i);
  }
  pos_ += word.size();
  return true;
}

bool Scanner::skipNumber() {
  const std::size_t n = text_.size();
  auto digits = [&]() {
    while (pos_ < n && isDigit(text_[pos_])) ++pos_;
  };
  // At least one digit must stand at the read position; it is taken as it
  // is read. Every byte is read once: the caller's memory may change while
  // it is read, and a digit seen once must not be gone when it is taken.
  char digit = 0;
  auto takeDigit = [&]() {
    if (pos_ >= n) return fail(ErrorKind::Eof, n);
    digit = text_[pos_];
    if (!isDigit(digit)) return fail(ErrorKind::InvalidNumber, pos_);
    ++pos_;
    return true;
  };
  if (text_[pos_] == '-') ++pos_;
  if (!takeDigit()) return false;
  // A leading zero stands alone: `012` ends after the 0, and the caller then meets the 1 where a
  // comma, a bracket or the end belongs.
  if (digit != '0') digits();
  if (pos_ < n && text_[pos_] == '.') {
    ++pos_;
    if (!takeDigit()) return false;
    digits();
  }
  if (pos_ < n) {
    if (const char e = text_[pos_]; e == 'e' || e == 'E') {
      ++pos_;
      if (pos_ < n) {
        if (const char sign = text_[pos_]; sign == '+' || sign == '-') ++pos_;
      }
      if (!takeDigit()) return false;
      digits();
    }
  }
  return true;
}

// Reads the first byte unchecked, so the caller must have made sure that the text has not ended.
bool Scanner::skipScalar() {
  switch (text_[pos_]) {
    case '"': return skipString();
    case 't': return skipLiteral("true");
    case 'f': return skipLiteral("false");
    case 'n': return skipLiteral("null");
    default:
      if (text_[pos_] == '-' || isDigit(text_[pos_])) return skipNumber();
      return fail(ErrorKind::InvalidValue, pos_);
  }
}

bool Scanner::beginObject(bool& empty) {
  if (atEnd()) return fail(ErrorKind::Eof, text_.size());
  if (peek() != '{') return fail(ErrorKind::ExpectedObjectStart, pos_);
  ++pos_;
  if (!skipWhitespaceExpectMore()) return false;
  empty = peek() == '}';
  if (empty) ++pos_;
  return true;
}

// Text that ends after the colon is no error here; whoever reads the value reports it.
bool Scanner::readKey(std::string_view& key, std::string& scratch) {
  if (atEnd()) return fail(ErrorKind::Eof, text_.size());
  if (peek() != '"') return fail(ErrorKind::ExpectedQuoteOrObjectEnd, pos_);
  if (!readString(key, scratch)) return false;
  if (!skipWhitespaceExpectMore()) return false;
  if (peek() != ':') return fail(ErrorKind::ExpectedColon, pos_);
  ++pos_;
  skipWhitespace();
  return true;
}

// A `}` after the comma is left for the name step to reject: `{"a":1,}` fails at offset 7 with
// ExpectedQuoteOrObjectEnd.
bool Scanner::nextMember(bool& more) {
  if (!skipWhitespaceExpectMore()) return false;
  const char c = peek();
  if (c == ',') {
    ++pos_;
    skipWhitespace();
    more = true;
    return true;
  }
  if (c == '}') {
    ++pos_;
    more = false;
    return true;
  }
  return fail(ErrorKind::ExpectedObjectCommaOrEnd, pos_);
}

bool Scanner::beginArray(bool& empty) {
  if (atEnd()) return fail(ErrorKind::Eof, text_.size());
  if (peek() != '[') return fail(ErrorKind::ExpectedArrayStart, pos_);
  ++pos_;
  if (!skipWhitespaceExpectMore()) return false;
  empty = peek() == ']';
  if (empty) ++pos_;
  return true;
}

bool Scanner::nextElement(bool& more) {
  if (!skipWhitespaceExpectMore()) return false;
  const char c = peek();
  if (c == ',') {
    ++pos_;
    if (!skipWhitespaceExpectMore()) return false;
    // A value step would only call this byte an invalid value, so the trailing comma is caught
    // here: `[1,]` fails at offset 3.
    if (peek() == ']') return fail(ErrorKind::TrailingComma, pos_);
    more = true;
    return true;
  }
  if (c == ']') {
    ++pos_;
    more = false;
    return true;
  }
  return fail(ErrorKind::ExpectedArrayCommaOrEnd, pos_);
}

bool Scanner::skipValue(std::size_t* begin) {
  if (!skipWhitespaceExpectMore()) return false;
  if (begin != nullptr) *begin = pos_;
  if (peek() != '{' && peek() != '[') return skipScalar();
  const char* const base = text_.data();
  // A null result leaves `pos_` at the value's first byte, so the precise pass starts over from
  // there and settles both the outcome and the error.
  if (const char* after = fastSkipValue(base + pos_, base + text_.size())) {
    pos_ = static_cast<std::size_t>(after - base);
    return true;
  }
  return skipValuePrecisely();
}

// The slow path: the same grammar, step by step, recording where and why a
// value is malformed.
bool Scanner::skipValuePrecisely() {
  // One loop over the nested containers; the kinds of the open ones are
  // kept in a bit stack, so the input's depth never reaches the C++ stack.
  std::vector<std::uint64_t> deep;
  KindStack open(deep);
  // Each turn takes one scalar or one opening bracket. In `[1,{}]` the first turn pushes the
  // array, the second takes 1 and the comma, and the third takes `{}` whole, then closes the array
  // and returns.
  for (;;) {
    // At the first byte of a value.
    const char c = peek();
    if (c == '{' || c == '[') {
      bool empty = false;
      if (!(c == '{' ? beginObject(empty) : beginArray(empty))) return false;
      // An empty container was consumed to its closing bracket, so it is never pushed and counts
      // as an ended value.
      if (!empty) {
        open.push(c == '{');
        if (c == '{' && !skipMemberName()) return false;
        if (!skipWhitespaceExpectMore()) return false;
        continue;
      }
    } else if (!skipScalar()) {
      return false;
    }
    // A value has ended: close the containers that end here.
    for (;;) {
      // With nothing open, the value that just ended is the outermost one. Text after it is not
      // looked at.
      if (open.empty()) return true;
      bool more = false;
      if (!(open.topIsObject() ? nextMember(more) : nextElement(more))) return false;
      if (more) break;
      // The closed container is itself a value inside its parent, so the loop asks the parent
      // next; `]]]` closes three levels this way.
      open.pop();
    }
    if (open.topIsObject() && !skipMemberName()) return false;
    if (!skipWhitespaceExpectMore()) return false;
  }
}

// Like `readKey`, but nothing is decoded and the whitespace after the colon is left for the caller
// to skip.
bool Scanner::skipMemberName() {
  if (atEnd()) return fail(ErrorKind::Eof, text_.size());
  if (peek() != '"') return fail(ErrorKind::ExpectedQuoteOrObjectEnd, pos_);
  if (!skipString()) return false;
  if (!skipWhitespaceExpectMore()) return false;
  if (peek() != ':') return fail(ErrorKind::ExpectedColon, pos_);
  ++pos_;
  return true;
}

}  // namespace packspan::json
