#include "module/values.h"

#include <cstdint>
#include <cstring>
#include <string>

// Functions of newer hosts, weak so that the addon loads without them (createKey).
extern "C" {
__attribute__((weak)) napi_status NAPI_CDECL node_api_create_property_key_latin1(napi_env env, const char* text,
                                                                                std::size_t length, napi_value* result);
__attribute__((weak)) napi_status NAPI_CDECL node_api_create_property_key_utf8(napi_env env, const char* text,
                                                                              std::size_t length, napi_value* result);
}

namespace packspan::binding {

namespace {

ModuleError fieldError(napi_status status, std::string_view name) {
  return {status, "Failed to set property with field `" + std::string(name) + "`"};
}

bool isAscii(std::string_view text) {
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

// ASCII is Latin-1 too, which the host copies without decoding.
napi_status createString(napi_env env, std::string_view s, napi_value& out) {
  return isAscii(s) ? napi_create_string_latin1(env, s.data(), s.size(), &out)
                    : napi_create_string_utf8(env, s.data(), s.size(), &out);
}

// The host makes a string internal (finds or adds it in its table of
// property names) when it first serves as a key: a copy for a new string,
// which then forwards to it. Newer hosts (Node.js 20.18 and 22.9 on) create
// a key that is internal from the start, with the signature of the plain
// string functions; they are weak references, bound when the addon is
// loaded and null where the host lacks them, in which case a plain string
// serves.
napi_status createKey(napi_env env, std::string_view s, napi_value& out) {
  static const auto latin1 = node_api_create_property_key_latin1 ? node_api_create_property_key_latin1
                                                                 : napi_create_string_latin1;
  static const auto utf8 = node_api_create_property_key_utf8 ? node_api_create_property_key_utf8
                                                             : napi_create_string_utf8;
  return (isAscii(s) ? latin1 : utf8)(env, s.data(), s.size(), &out);
}

}  // namespace

Result<napi_value> toU32(napi_env env, std::uint32_t value) {
  napi_value out;
  napi_status status = napi_create_uint32(env, value, &out);
  if (status != napi_ok) return ModuleError{status, "Failed to convert u32 `" + std::to_string(value) + "` to a napi number"};
  return out;
}

Result<napi_value> toBool(napi_env env, bool value) {
  napi_value out;
  napi_status status = napi_get_boolean(env, value, &out);
  if (status != napi_ok) return ModuleError{status, std::string("Failed to convert bool `") + (value ? "true" : "false") + "` to a napi boolean"};
  return out;
}

Result<napi_value> toText(napi_env env, std::string_view text) {
  napi_value out;
  const napi_status status = createString(env, text, out);
  if (status != napi_ok) {
    return ModuleError{status, "Failed to convert a text of " + std::to_string(text.size()) + " bytes to a napi string"};
  }
  return out;
}

Result<napi_value> toKey(napi_env env, std::string_view name) {
  napi_value out;
  const napi_status status = createKey(env, name, out);
  if (status != napi_ok) return ModuleError{status, "Failed to create property key with `" + std::string(name) + "`"};
  return out;
}

Result<napi_value> toNull(napi_env env) {
  napi_value out;
  PACKSPAN_TRY(check(napi_get_null(env, &out), "Failed to convert an absent value to napi null"));
  return out;
}

Result<napi_value> newObject(napi_env env) {
  napi_value out;
  PACKSPAN_TRY(check(napi_create_object(env, &out), "Failed to create napi Object"));
  return out;
}

Done setNamed(napi_env env, napi_value object, std::string_view name, napi_value value) {
  PACKSPAN_TRY_ASSIGN(napi_value key, toKey(env, name));
  napi_status status = napi_set_property(env, object, key, value);
  if (status != napi_ok) return fieldError(status, name);
  return {};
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
  PACKSPAN_TRY(check(napi_create_array_with_length(env, length, &out), "Failed to create napi Array"));
  return out;
}

Done setElement(napi_env env, napi_value array, std::uint32_t index, napi_value value) {
  napi_status status = napi_set_element(env, array, index, value);
  if (status != napi_ok) return ModuleError{status, "Failed to set element with index `" + std::to_string(index) + "`"};
  return {};
}

Result<napi_value> spanObject(napi_env env, json::ValueSpan span) {
  PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env));
  PACKSPAN_TRY_ASSIGN(napi_value start, toU32(env, span.start));
  PACKSPAN_TRY(setNamed(env, object, "start", start));
  PACKSPAN_TRY_ASSIGN(napi_value end, toU32(env, span.end));
  PACKSPAN_TRY(setNamed(env, object, "end", end));
  return object;
}

Result<napi_value> spanArray(napi_env env, json::ValueSpan span) {
  PACKSPAN_TRY_ASSIGN(napi_value array, newArray(env, 2));
  PACKSPAN_TRY_ASSIGN(napi_value start, toU32(env, span.start));
  PACKSPAN_TRY(setElement(env, array, 0, start));
  PACKSPAN_TRY_ASSIGN(napi_value end, toU32(env, span.end));
  PACKSPAN_TRY(setElement(env, array, 1, end));
  return array;
}

}  // namespace packspan::binding
