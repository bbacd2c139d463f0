// Reading a call and converting its JavaScript arguments into C++ values.
// Every conversion returns its value or a ModuleError naming the failed step;
// none throws. Conversions that render a value for a message may run
// JavaScript; if that throws, the error's status is PendingException.
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"
#include "json/locate.h"
#include "module/binding/result.h"

namespace packspan::binding {

inline constexpr std::size_t kMaxCallArgs = 4;

struct CallArgs {
  napi_value self = nullptr;
  std::array<napi_value, kMaxCallArgs> args{};  // missing arguments are `undefined`
};

// `this` and exactly `count` (at most kMaxCallArgs) arguments; extra ones
// are not read.
Result<CallArgs> readCallArgs(napi_env env, napi_callback_info info, std::size_t count);

// A read-only view of a Uint8Array's bytes, borrowed for the call. Nothing is
// copied. A detached view reads as empty.
struct Bytes {
  const char* data = nullptr;
  std::size_t length = 0;
  std::string_view text() const { return length == 0 ? std::string_view() : std::string_view(data, length); }
};

// Checks that `value` is a Uint8Array without keeping its pointer:
// "Get TypedArray info failed" (Node-API status) for a non-typed-array,
// "Expected $name, got N" (InvalidArg) for another element type.
Done checkBytes(napi_env env, napi_value value);

// The bytes of a Uint8Array (same failures as checkBytes). Take them only
// after every conversion that can run JavaScript: a getter run during a
// later conversion can detach or shrink the buffer.
Result<Bytes> bytesOf(napi_env env, napi_value value);

// The bytes of a Uint8Array as a JSON text to read (same failures as
// bytesOf), one of 4 GiB or more rejected with the JSON reader's error.
// Taken, as the bytes are, after every conversion that can run JavaScript.
inline Result<std::string_view> jsonTextOf(napi_env env, napi_value value) {
  PACKSPAN_TRY_ASSIGN(Bytes bytes, bytesOf(env, value));
  if (bytes.length > json::kMaxTextLength) return jsonFailure(json::tooLargeError(bytes.length), {});
  return bytes.text();
}

// The length of an array argument, read once: "Given napi value is not an
// array" (InvalidArg) for anything else.
Result<std::uint32_t> arrayLengthOf(napi_env env, napi_value value);

// Element `index` of an array; reading it may run a getter.
Result<napi_value> elementOf(napi_env env, napi_value array, std::uint32_t index);

// A UTF-8 copy of a JavaScript string. A non-string fails with the runtime's
// status (normally StringExpected) and a message quoting a short rendering
// of the value.
Result<std::string> stringOf(napi_env env, napi_value value);

// An array of strings, elements converted in order, the length read once.
Result<std::vector<std::string>> stringListOf(napi_env env, napi_value value);

// The same conversion (same checks and failures, in the same order) into
// one buffer, without an allocation per string: strings[i] is element i
// and views `bytes`.
struct StringViews {
  std::unique_ptr<char[]> bytes;
  std::vector<std::string_view> strings;
};
Result<StringViews> stringViewsOf(napi_env env, napi_value value);

// A path of object keys; the callers reject an empty one (emptyPathError).
inline Result<json::PathKeys> pathKeysOf(napi_env env, napi_value value) { return stringListOf(env, value); }
ModuleError emptyPathError();

// The `(json, paths)` pair of the exported JSON functions, converted in the
// order that keeps a bad `json` reported before a bad `paths`, with the
// bytes taken only after `paths` is converted. Rejects an empty path and a
// text of 4 GiB or more.
struct TextAndPath {
  std::string_view text;  // borrowed from the caller's Uint8Array for the call
  json::PathKeys keys;    // at least one key
};
Result<TextAndPath> readTextAndPath(napi_env env, napi_callback_info info);

}  // namespace packspan::binding
