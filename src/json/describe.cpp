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

bool isInteger(std::string_view number) { return number.find_first_of(".eE") == std::string_view::npos; }

}  // namespace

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
      std::string content;
      decodeEscapes(raw.substr(1, raw.size() - 2), content);
      // A lookup names a value before the text up to it is known to be
      // UTF-8: the message must be UTF-8 whatever the value holds.
      if (findInvalidUtf8(content) < content.size()) {
        std::string lossy;
        appendLossyUtf8(content, lossy);
        content = std::move(lossy);
      }
      std::string out = "string \"";
      appendEscaped(content, out);
      out += '"';
      return out;
    }
    case ValueKind::Number: {
      if (isInteger(raw)) return "integer `" + std::string(raw) + "`";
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

JsonError invalidTypeError(std::string_view raw, std::string_view expectation, std::size_t offset) {
  std::string text = "invalid type: ";
  text += describeValue(raw);
  text += ", expected ";
  text += expectation;
  return JsonError::custom(std::move(text), offset);
}

JsonError invalidValueError(std::string_view raw, std::string_view expectation, std::size_t offset) {
  std::string text = "invalid value: ";
  text += describeValue(raw);
  text += ", expected ";
  text += expectation;
  return JsonError::custom(std::move(text), offset);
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
