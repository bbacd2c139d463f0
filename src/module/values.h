// Building JavaScript results. Each helper returns the new value or a
// ModuleError with the failed host call's status.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <string_view>

#include "json/locate.h"
#include "module/result.h"

namespace packspan::binding {

Result<napi_value> toU32(napi_env env, std::uint32_t value);
Result<napi_value> toBool(napi_env env, bool value);
// A string from UTF-8 bytes (copied, explicit length): "Failed to convert a
// text of {n} bytes to a napi string". ASCII text (most of a package
// document) skips the host's UTF-8 decoder.
Result<napi_value> toText(napi_env env, std::string_view text);
// The same string, for use as a property key, made internal up front where
// the host can: "Failed to create property key with `{name}`".
Result<napi_value> toKey(napi_env env, std::string_view name);
// `null`, for an absent value.
Result<napi_value> toNull(napi_env env);

Result<napi_value> newObject(napi_env env);
// Sets a property with a fixed name (a key the module chose, never one read
// from a document): "Failed to create property key with `{name}`",
// "Failed to set property with field `{name}`".
Done setNamed(napi_env env, napi_value object, std::string_view name, napi_value value);
// Defines an own, writable, enumerable, configurable data property, as
// JSON.parse makes one: for keys read from a document, so that a key such as
// `__proto__` becomes an own property instead of calling a setter on the
// prototype chain. Same messages as setNamed.
Done defineOwn(napi_env env, napi_value object, std::string_view key, napi_value value);

// "Failed to create napi Array" / "Failed to set element with index `{index}`".
Result<napi_value> newArray(napi_env env, std::uint32_t length);
Done setElement(napi_env env, napi_value array, std::uint32_t index, napi_value value);

// `{start, end}`, in that order.
Result<napi_value> spanObject(napi_env env, json::ValueSpan span);
// `[start, end]`.
Result<napi_value> spanArray(napi_env env, json::ValueSpan span);

}  // namespace packspan::binding
