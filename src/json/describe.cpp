#include "json/describe.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "json/scanner.h"
#include "json/utf8.h"

namespace packspan::json {
namespace {

void appendEscaped(std::string_view content, std::string& out) {
  for (const char c : content) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buf;
        } else {
          out += c;
        }
    }
  }
}

// A well-formed number without a fraction or an exponent; one search for
// each byte that starts them (memchr) is quicker than one for all three.
bool isInteger(std::string_view number) {
  return number.find('.') == std::string_view::npos && number.find('e') == std::string_view::npos &&
         number.find('E') == std::string_view::npos;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The end of the first `least` bytes of a string body (all of it, if
// shorter), moved on to the end of an escape or character it cuts; the two
// escapes of a surrogate pair stay together.
std::size_t bodyPrefixEnd(std::string_view body, std::size_t least) {
  std::size_t i = 0;
  while (i < least && i < body.size()) {
    if (body[i] != '\\') {
      ++i;
    } else if (i + 1 < body.size() && body[i + 1] == 'u') {
      const bool high = i + 3 < body.size() && (body[i + 2] | 0x20) == 'd' &&
                        std::string_view("89abAB").find(body[i + 3]) != std::string_view::npos;
      i += high ? 12 : 6;
    } else {
      i += 2;
    }
  }
  while (i < body.size() && isContinuation(body[i])) ++i;
  return i < body.size() ? i : body.size();
}

// The end of the longest prefix of `text` of at most kMaxQuotedBytes bytes
// that does not cut a character.
std::size_t excerptEnd(std::string_view text) {
  if (text.size() <= kMaxQuotedBytes) return text.size();
  std::size_t end = kMaxQuotedBytes;
  while (end > 0 && isContinuation(text[end])) --end;
  return end;
}

}  // namespace

void appendExcerpt(std::string_view text, std::string& out) {
  const std::size_t end = excerptEnd(text);
  out.append(text.substr(0, end));
  if (end < text.size()) out += "...";
}

std::string formatFloat(double value) {
  char buf[400];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out(buf, result.ec == std::errc() ? result.ptr : buf);
  if (out.empty()) {
    std::snprintf(buf, sizeof buf, "%.17g", value);
    out = buf;
  }
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";  // "inf" and "nan" stay as they are
  return out;
}

std::string describeValue(std::string_view raw) {
  switch (kindOf(raw)) {
    case ValueKind::String: {
      // Only the start of the body is decoded: an escape takes at most 6
      // bytes for each byte it stands for, so this prefix decodes to at
      // least as many bytes as are quoted.
      const std::string_view body = raw.substr(1, raw.size() - 2);
      const std::size_t prefix = bodyPrefixEnd(body, 6 * kMaxQuotedBytes);
      std::string content;
      decodeEscapes(body.substr(0, prefix), content);
      const std::size_t end = excerptEnd(content);
      const bool cut = end < content.size() || prefix < body.size();
      content.resize(end);
      // A lookup names a value before the text up to it is known to be
      // UTF-8: the message must be UTF-8 whatever the value holds.
      if (findInvalidUtf8(content) < content.size()) {
        std::string lossy;
        appendLossyUtf8(content, lossy);
        content = std::move(lossy);
      }
      std::string out = "string \"";
      appendEscaped(content, out);
      if (cut) out += "...";
      out += '"';
      return out;
    }
    case ValueKind::Number: {
      if (isInteger(raw)) {
        std::string out = "integer `";
        appendExcerpt(raw, out);
        out += '`';
        return out;
      }
      const std::string text(raw);
      return "floating point `" + formatFloat(std::strtod(text.c_str(), nullptr)) + "`";
    }
    case ValueKind::Boolean: return raw[0] == 't' ? "boolean `true`" : "boolean `false`";
    case ValueKind::Array: return "sequence";
    case ValueKind::Object: return "map";
    case ValueKind::Null: return "null";
    case ValueKind::Invalid: break;
  }
  return "value";
}

namespace {

// "invalid <what>: <the value described>, expected <expectation>"
JsonError invalidError(std::string_view what, std::string_view raw, std::string_view expectation, std::size_t offset) {
  std::string text = "invalid ";
  text += what;
  text += ": ";
  text += describeValue(raw);
  text += ", expected ";
  text += expectation;
  return JsonError::custom(std::move(text), offset);
}

}  // namespace

JsonError invalidTypeError(std::string_view raw, std::string_view expectation, std::size_t offset) {
  return invalidError("type", raw, expectation, offset);
}

JsonError invalidValueError(std::string_view raw, std::string_view expectation, std::size_t offset) {
  return invalidError("value", raw, expectation, offset);
}

JsonError invalidLengthError(std::size_t length, std::string_view expectation, std::size_t offset) {
  std::string text = "invalid length " + std::to_string(length) + ", expected ";
  text += expectation;
  return JsonError::custom(std::move(text), offset);
}

JsonError duplicateFieldError(std::string_view name, std::size_t offset) {
  std::string text = "duplicate field `";
  text += name;
  text += '`';
  return JsonError::custom(std::move(text), offset);
}

}  // namespace packspan::json
