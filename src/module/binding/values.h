// Building JavaScript results. Each helper returns the new value or a
// ModuleError with the failed Node-API call's status.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "json/locate.h"
#include "module/binding/messages.h"
#include "module/binding/result.h"

namespace packspan::binding {

// The longest string the engine makes, in UTF-16 code units: V8's limit,
// (1 << 29) - 24 on 64-bit platforms. Asked for a longer one, some of the
// runtime's calls end the process instead of failing.
constexpr std::size_t kMaxStringLength = sizeof(void*) == 8 ? (std::size_t{1} << 29) - 24 : (std::size_t{1} << 28) - 16;

// Whether every byte of `text` is below 0x80.
bool isAsciiText(std::string_view text);

Result<napi_value> toU32(napi_env env, std::uint32_t value);
Result<napi_value> toBool(napi_env env, bool value);
// A string from UTF-8 bytes (copied, explicit length): "Failed to convert a
// text of {n} bytes to a napi string". ASCII text (most of a package
// document) skips the runtime's UTF-8 decoder.
Result<napi_value> toText(napi_env env, std::string_view text);
// The same string, for use as a property key, made internal up front where
// the runtime can: "Failed to create property key with `{name}`".
Result<napi_value> toKey(napi_env env, std::string_view name);
// `null`, for an absent value.
Result<napi_value> toNull(napi_env env);

// Every property of a result is defined as an own, writable, enumerable,
// configurable data property, as JSON.parse makes one, never assigned: a
// setter or a read-only property of the same name on Object.prototype or
// Array.prototype (or anywhere on their chains) is neither called nor in the
// way, and a document key such as `__proto__` is a key like any other.

Result<napi_value> newObject(napi_env env);

// A new object that is to receive `count` properties with one call. V8 keeps
// an object that gains its properties one by one in its fast layout, copied
// for every new key, up to about a thousand keys: a map of thousands of
// versions built that way takes time quadratic in their number. An object
// that loses a property other than its last one moves to a hash-table
// layout, where a new key is cheap; so an object for many properties is
// given two placeholder properties and loses them again. Nothing of this is
// visible to JavaScript. Every failure is "Failed to create napi Object".
Result<napi_value> newObjectFor(napi_env env, std::size_t count);

// A property with a fixed name, one the module chose (never a key read from
// a document).
struct Named {
  const char* name;
  napi_value value;
};
// A new object with these properties, in order, defined with one Node-API call:
// "Failed to create napi Object", "Failed to set property with field
// `{first name}`".
Result<napi_value> objectWith(napi_env env, std::span<const Named> properties);

// Defines one property whose key may come from a document:
// "Failed to create property key with `{key}`", "Failed to set property
// with field `{key}`" (the key cut to an excerpt).
Done defineOwn(napi_env env, napi_value object, std::string_view key, napi_value value);

// "Failed to set property with field `{name}`", the name cut to an excerpt
// (it may be a document key).
ModuleError fieldError(napi_status status, std::string_view name);

// "Failed to create napi Array".
Result<napi_value> newArray(napi_env env, std::uint32_t length);

// The runtime defines elements only under string keys ("0", "1", ...): those
// made in one call are kept for every array that call builds, the first few
// without an allocation.
class ElementKeys {
 public:
  // The key of element `index`; keys are made in order up to it.
  Result<napi_value> key(napi_env env, std::uint32_t index) {
    if (index < count_) return index < kInline ? inline_[index] : more_[index - kInline];
    return make(env, index);
  }

 private:
  Result<napi_value> make(napi_env env, std::uint32_t index);

  static constexpr std::uint32_t kInline = 8;
  std::uint32_t count_ = 0;
  napi_value inline_[kInline];
  std::vector<napi_value> more_;
};

// "Failed to set element with index `{index}`" for a batch from `index`.
Done defineElements(napi_env env, napi_value array, std::uint32_t index, const napi_property_descriptor* elements,
                    std::size_t count);

// A new array of `length` elements, element i made by `make(i)` (a
// Result<napi_value>), defined in batches. A length of 2^32 or more is
// "Failed to create napi Array".
template <class Make>
Result<napi_value> arrayOf(napi_env env, ElementKeys& keys, std::size_t length, const Make& make) {
  if (length > UINT32_MAX) return invalidArg(messages::kCreateArray);
  PACKSPAN_TRY_ASSIGN(napi_value array, newArray(env, static_cast<std::uint32_t>(length)));
  constexpr std::uint32_t kBatch = 32;
  napi_property_descriptor batch[kBatch];
  const auto total = static_cast<std::uint32_t>(length);
  for (std::uint32_t from = 0; from < total; from += kBatch) {
    const std::uint32_t count = total - from < kBatch ? total - from : kBatch;
    for (std::uint32_t i = 0; i < count; ++i) {
      PACKSPAN_TRY_ASSIGN(napi_value key, keys.key(env, from + i));
      PACKSPAN_TRY_ASSIGN(napi_value value, make(from + i));
      batch[i] = {nullptr, key, nullptr, nullptr, nullptr, value, napi_default_jsproperty, nullptr};
    }
    PACKSPAN_TRY(defineElements(env, array, from, batch, count));
  }
  return array;
}

// `{start, end}`, in that order.
Result<napi_value> spanObject(napi_env env, json::ValueSpan span);
// `[start, end]`.
Result<napi_value> spanArray(napi_env env, ElementKeys& keys, json::ValueSpan span);

}  // namespace packspan::binding
