#include "module/binding/json_text.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "json/chars.h"
#include "json/scanner.h"

#include "module/binding/environment.h"
#include "module/binding/messages.h"
#include "module/binding/values.h"

// A function of newer Node versions, weak so that the addon loads without it.
extern "C" {
__attribute__((weak)) napi_status NAPI_CDECL node_api_create_external_string_latin1(napi_env env, char* text,
                                                                                    std::size_t length,
                                                                                    napi_finalize finalize, void* hint,
                                                                                    napi_value* result, bool* copied);
}

namespace packspan::binding {

namespace {

// Texts shorter than this are copied: a string that the engine owns costs
// less than one whose bytes wait for a finalizer, and the block they were
// written in serves the next text. From here on the engine would place a
// copy among its large objects, in pages of its own fresh for each.
constexpr std::size_t kExternalFrom = std::size_t{128} << 10;

void freeText(napi_env, void* data, void*) { std::free(data); }

// The string of `text`: its own bytes where the runtime takes them.
Result<napi_value> sourceOf(napi_env env, package::TextOut& text) {
  if (node_api_create_external_string_latin1 == nullptr || text.size() < kExternalFrom || !isAsciiText(text.view())) {
    return toText(env, text.view());
  }
  const std::size_t length = text.size();
  text.shrinkToFit();
  char* data = text.release();
  napi_value source = nullptr;
  bool copied = false;
  const napi_status status =
      node_api_create_external_string_latin1(env, data, length, freeText, nullptr, &source, &copied);
  if (status != napi_ok) {
    std::free(data);
    return ModuleError{status, messages::kConvertText.with(std::to_string(length))};
  }
  return source;  // a copy has had its finalizer run already
}

// The environment's JSON.parse, nullptr when it keeps none.
napi_ref parseOf(napi_env env) {
  const Environment* environment = environmentOf(env);
  return environment != nullptr ? environment->jsonParse() : nullptr;
}

// A short text is built by Node-API calls instead: below this size a call
// of JSON.parse costs more than the few calls its values need.
constexpr std::size_t kSmallText = 256;

// Builds the value of a short compact JSON text, each object's properties
// (and each array's elements) defined with one call, as JSON.parse defines
// them. The text is at most kSmallText bytes, so it nests at most half as
// deep.
class SmallTextBuilder {
 public:
  SmallTextBuilder(napi_env env, std::string_view text) : env_(env), text_(text) {}

  Result<napi_value> value() {
    if (pos_ >= text_.size()) return invalidArg(messages::kParseText);
    switch (text_[pos_]) {
      case '{': return object();
      case '[': return array();
      case '"': {
        PACKSPAN_TRY_ASSIGN(std::string_view content, string());
        return toText(env_, content);
      }
      case 't': pos_ += 4; return toBool(env_, true);
      case 'f': pos_ += 5; return toBool(env_, false);
      case 'n': pos_ += 4; return toNull(env_);
      default: return number();
    }
  }

 private:
  // The content of the string at the read position, escapes decoded.
  Result<std::string_view> string() {
    const std::size_t begin = ++pos_;
    bool escaped = false;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      if (text_[pos_] == '\\') {
        escaped = true;
        ++pos_;
      }
      ++pos_;
    }
    if (pos_ >= text_.size()) return invalidArg(messages::kParseText);
    const std::string_view body = text_.substr(begin, pos_++ - begin);
    if (!escaped) return body;
    scratch_.clear();
    json::decodeEscapes(body, scratch_);
    return std::string_view(scratch_);
  }

  Result<napi_value> number() {
    const char* first = text_.data() + pos_;
    const char* last = text_.data() + text_.size();
    std::uint32_t whole = 0;
    auto parsed = std::from_chars(first, last, whole);
    if (parsed.ec == std::errc() && (parsed.ptr == last || !isNumberByte(*parsed.ptr))) {
      pos_ += static_cast<std::size_t>(parsed.ptr - first);
      return toU32(env_, whole);
    }
    double number = 0;
    const auto real = std::from_chars(first, last, number);
    if (real.ec != std::errc()) return invalidArg(messages::kParseText);
    pos_ += static_cast<std::size_t>(real.ptr - first);
    napi_value out = nullptr;
    PACKSPAN_TRY(check(napi_create_double(env_, number, &out), messages::kParseText));
    return out;
  }

  static bool isNumberByte(char c) { return c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'; }

  Result<napi_value> object() {
    PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env_));
    std::vector<napi_property_descriptor> properties;
    ++pos_;  // '{'
    while (pos_ < text_.size() && text_[pos_] != '}') {
      if (text_[pos_] == ',') ++pos_;
      PACKSPAN_TRY_ASSIGN(std::string_view key, string());
      PACKSPAN_TRY_ASSIGN(napi_value name, toKey(env_, key));
      ++pos_;  // ':'
      PACKSPAN_TRY_ASSIGN(napi_value value, this->value());
      properties.push_back({nullptr, name, nullptr, nullptr, nullptr, value, napi_default_jsproperty, nullptr});
    }
    ++pos_;  // '}'
    if (properties.empty()) return object;
    const napi_status status = napi_define_properties(env_, object, properties.size(), properties.data());
    if (status != napi_ok) return ModuleError{status, std::string(messages::kParseText)};
    return object;
  }

  Result<napi_value> array() {
    std::vector<napi_value> elements;
    ++pos_;  // '['
    while (pos_ < text_.size() && text_[pos_] != ']') {
      if (text_[pos_] == ',') ++pos_;
      PACKSPAN_TRY_ASSIGN(napi_value element, value());
      elements.push_back(element);
    }
    ++pos_;  // ']'
    return arrayOf(env_, keys_, elements.size(), [&](std::uint32_t i) { return Result<napi_value>(elements[i]); });
  }

  napi_env env_;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string scratch_;  // decoded strings
  ElementKeys keys_;
};

}  // namespace

ResultText::ResultText(napi_env env) : env_(env) {
  if (Environment* environment = environmentOf(env); environment != nullptr) {
    std::size_t capacity = 0;
    char* const block = environment->takeTextBlock(capacity);
    if (block != nullptr) text_.adopt(block, capacity);
  }
}

ResultText::~ResultText() {
  std::size_t capacity = 0;
  char* const block = text_.releaseBlock(capacity);
  if (block == nullptr) return;
  if (Environment* environment = environmentOf(env_); environment != nullptr) {
    environment->keepTextBlock(block, capacity);
  } else {
    std::free(block);
  }
}

bool canParseJsonText(napi_env env, std::string_view text) {
  // A text of no more bytes than the longest string has code units fits
  // whatever it holds.
  return text.size() <= kMaxStringLength && parseOf(env) != nullptr;
}

Result<napi_value> parseJsonText(napi_env env, package::TextOut& text) {
  if (text.size() < kSmallText) return SmallTextBuilder(env, text.view()).value();
  const napi_ref kept = parseOf(env);
  if (kept == nullptr) return ModuleError{napi_generic_failure, std::string(messages::kParseText)};
  napi_value parse = nullptr;
  PACKSPAN_TRY(check(napi_get_reference_value(env, kept, &parse), messages::kParseText));
  if (parse == nullptr) return ModuleError{napi_generic_failure, std::string(messages::kParseText)};
  PACKSPAN_TRY_ASSIGN(napi_value source, sourceOf(env, text));
  napi_value value = nullptr;
  PACKSPAN_TRY(check(napi_call_function(env, parse, parse, 1, &source, &value), messages::kParseText));
  return value;
}

}  // namespace packspan::binding
