#include "module/binding/values.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "json/describe.h"
#include "json/utf8.h"
#include "module/binding/messages.h"

// Functions of newer Node versions, weak so that the addon loads without them (keyMakers).
extern "C" {
__attribute__((weak)) napi_status NAPI_CDECL node_api_create_property_key_latin1(napi_env env, const char* text,
                                                                                 std::size_t length,
                                                                                 napi_value* result);
__attribute__((weak)) napi_status NAPI_CDECL node_api_create_property_key_utf8(napi_env env, const char* text,
                                                                               std::size_t length, napi_value* result);
}

namespace packspan::binding {

namespace {

// Names in messages may come from a document: they are quoted as excerpts.
std::string quoted(std::string_view prefix, std::string_view name) {
  std::string out(prefix);
  out += '`';
  json::appendExcerpt(name, out);
  out += '`';
  return out;
}

// ": longer than the longest JavaScript string (N characters)".
std::string tooLongReason() { return messages::kTooLong.with(std::to_string(kMaxStringLength)); }

// The runtime makes a string internal (finds or adds it in its table of
// property names) when it first serves as a key: a copy for a new string,
// which then forwards to it. Newer Node versions (20.18 and 22.9 on) create
// a key that is internal from the start, with the signature of the plain
// string functions; they are weak references, bound when the addon is
// loaded and null where the runtime lacks them, in which case a plain string
// serves.
using CreateString = napi_status (*)(napi_env env, const char* text, std::size_t length, napi_value* result);

// The runtime's calls that make strings, or property keys, from each encoding.
struct StringMakers {
  CreateString latin1;
  CreateString utf8;
};

// A string of `s`: ASCII is Latin-1 too, which the runtime copies without
// decoding; other text goes through its UTF-8 decoder. The engine takes no
// more bytes than its longest string has code units, but text outside
// ASCII may have fewer units than bytes: longer text is made from its
// UTF-16 form if its units fit, and sets `tooLong` if they do not.
napi_status makeString(napi_env env, std::string_view s, const StringMakers& make, napi_value& out, bool& tooLong) {
  const bool ascii = isAsciiText(s);
  if (s.size() <= kMaxStringLength) return (ascii ? make.latin1 : make.utf8)(env, s.data(), s.size(), &out);
  const std::size_t length = ascii ? s.size() : json::utf16Length(s);
  tooLong = length > kMaxStringLength;
  if (tooLong) return napi_invalid_arg;
  const std::unique_ptr<char16_t[]> units(new char16_t[length]);
  json::writeUtf16(s, units.get());
  return napi_create_string_utf16(env, units.get(), length, &out);
}

const StringMakers kStrings = {napi_create_string_latin1, napi_create_string_utf8};

const StringMakers& keyMakers() {
  static const StringMakers makers = {
      node_api_create_property_key_latin1 ? node_api_create_property_key_latin1 : napi_create_string_latin1,
      node_api_create_property_key_utf8 ? node_api_create_property_key_utf8 : napi_create_string_utf8,
  };
  return makers;
}

}  // namespace

bool isAsciiText(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t high = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
  return (high & 0x8080808080808080ull) == 0;
}

ModuleError fieldError(napi_status status, std::string_view name) {
  return {status, quoted(messages::kSetField, name)};
}

Result<napi_value> toU32(napi_env env, std::uint32_t value) {
  napi_value out;
  napi_status status = napi_create_uint32(env, value, &out);
  if (status != napi_ok) return ModuleError{status, messages::kConvertU32.with(std::to_string(value))};
  return out;
}

Result<napi_value> toBool(napi_env env, bool value) {
  napi_value out;
  napi_status status = napi_get_boolean(env, value, &out);
  if (status != napi_ok) return ModuleError{status, messages::kConvertBool.with(value ? "true" : "false")};
  return out;
}

Result<napi_value> toText(napi_env env, std::string_view text) {
  napi_value out;
  bool tooLong = false;
  const napi_status status = makeString(env, text, kStrings, out, tooLong);
  if (status == napi_ok) return out;
  std::string message = messages::kConvertText.with(std::to_string(text.size()));
  if (tooLong) return invalidArg(message + tooLongReason());
  return ModuleError{status, std::move(message)};
}

Result<napi_value> toKey(napi_env env, std::string_view name) {
  napi_value out;
  bool tooLong = false;
  const napi_status status = makeString(env, name, keyMakers(), out, tooLong);
  if (status == napi_ok) return out;
  std::string message = quoted(messages::kCreateKey, name);
  if (tooLong) return invalidArg(message + tooLongReason());
  return ModuleError{status, std::move(message)};
}

Result<napi_value> toNull(napi_env env) {
  napi_value out;
  PACKSPAN_TRY(check(napi_get_null(env, &out), messages::kConvertNull));
  return out;
}

Result<napi_value> newObject(napi_env env) {
  napi_value out;
  PACKSPAN_TRY(check(napi_create_object(env, &out), messages::kCreateObject));
  return out;
}

Result<napi_value> newObjectFor(napi_env env, std::size_t count) {
  // From this many properties on, the hash-table layout pays.
  constexpr std::size_t kHashLayoutFrom = 32;
  PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env));
  if (count < kHashLayoutFrom) return object;
  napi_value placeholder[2];
  PACKSPAN_TRY(check(napi_create_string_latin1(env, "a", 1, &placeholder[0]), messages::kCreateObject));
  PACKSPAN_TRY(check(napi_create_string_latin1(env, "b", 1, &placeholder[1]), messages::kCreateObject));
  const napi_property_descriptor properties[2] = {
      {nullptr, placeholder[0], nullptr, nullptr, nullptr, placeholder[0], napi_default_jsproperty, nullptr},
      {nullptr, placeholder[1], nullptr, nullptr, nullptr, placeholder[1], napi_default_jsproperty, nullptr},
  };
  PACKSPAN_TRY(check(napi_define_properties(env, object, 2, properties), messages::kCreateObject));
  for (napi_value key : placeholder) {
    bool deleted = false;
    PACKSPAN_TRY(check(napi_delete_property(env, object, key, &deleted), messages::kCreateObject));
    if (!deleted) return ModuleError{napi_generic_failure, messages::kCreateObject};
  }
  return object;
}

Result<napi_value> objectWith(napi_env env, std::span<const Named> properties) {
  constexpr std::size_t kMost = 8;
  if (properties.size() > kMost) return invalidArg(messages::kCreateObject);
  PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env));
  napi_property_descriptor descriptors[kMost];
  for (std::size_t i = 0; i < properties.size(); ++i) {
    descriptors[i] = {properties[i].name,      nullptr, nullptr, nullptr, nullptr, properties[i].value,
                      napi_default_jsproperty, nullptr};
  }
  if (properties.empty()) return object;
  const napi_status status = napi_define_properties(env, object, properties.size(), descriptors);
  if (status != napi_ok) return fieldError(status, properties[0].name);
  return object;
}

Done defineOwn(napi_env env, napi_value object, std::string_view key, napi_value value) {
  PACKSPAN_TRY_ASSIGN(napi_value name, toKey(env, key));
  napi_property_descriptor descriptor{};
  descriptor.name = name;
  descriptor.value = value;
  descriptor.attributes = napi_default_jsproperty;
  napi_status status = napi_define_properties(env, object, 1, &descriptor);
  if (status != napi_ok) return fieldError(status, key);
  return {};
}

Result<napi_value> newArray(napi_env env, std::uint32_t length) {
  napi_value out;
  PACKSPAN_TRY(check(napi_create_array_with_length(env, length, &out), messages::kCreateArray));
  return out;
}

namespace {

ModuleError elementError(napi_status status, std::uint32_t index) {
  return {status, messages::kSetElement.with(std::to_string(index))};
}

}  // namespace

Result<napi_value> ElementKeys::make(napi_env env, std::uint32_t index) {
  while (count_ <= index) {
    const std::string digits = std::to_string(count_);
    napi_value key;
    const napi_status status = napi_create_string_latin1(env, digits.data(), digits.size(), &key);
    if (status != napi_ok) return elementError(status, count_);
    if (count_ < kInline) {
      inline_[count_] = key;
    } else {
      more_.push_back(key);
    }
    ++count_;
  }
  return index < kInline ? inline_[index] : more_[index - kInline];
}

Done defineElements(napi_env env, napi_value array, std::uint32_t index, const napi_property_descriptor* elements,
                    std::size_t count) {
  const napi_status status = napi_define_properties(env, array, count, elements);
  if (status != napi_ok) return elementError(status, index);
  return {};
}

Result<napi_value> spanObject(napi_env env, json::ValueSpan span) {
  PACKSPAN_TRY_ASSIGN(napi_value start, toU32(env, span.start));
  PACKSPAN_TRY_ASSIGN(napi_value end, toU32(env, span.end));
  const Named properties[] = {{"start", start}, {"end", end}};
  return objectWith(env, properties);
}

Result<napi_value> spanArray(napi_env env, ElementKeys& keys, json::ValueSpan span) {
  return arrayOf(env, keys, 2, [&](std::uint32_t i) { return toU32(env, i == 0 ? span.start : span.end); });
}

}  // namespace packspan::binding
