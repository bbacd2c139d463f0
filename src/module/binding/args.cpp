#include "module/binding/args.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "json/describe.h"
#include "json/utf8.h"
#include "module/binding/environment.h"
#include "module/binding/messages.h"

namespace packspan::binding {

namespace {

std::string_view typeName(napi_valuetype type) {
  switch (type) {
    case napi_undefined: return "undefined";
    case napi_null: return "null";
    case napi_boolean: return "boolean";
    case napi_number: return "number";
    case napi_string: return "string";
    case napi_symbol: return "symbol";
    case napi_object: return "object";
    case napi_function: return "function";
    case napi_external: return "external";
    case napi_bigint: return "bigint";
  }
  return "value";
}

// The text of a value that is known to be a string; an empty result for
// anything else.
Result<std::string> textIfString(napi_env env, napi_value value) {
  napi_valuetype type;
  PACKSPAN_TRY(check(napi_typeof(env, value, &type), messages::kTypeOf));
  if (type != napi_string) return std::string();
  return stringOf(env, value);
}

// The readable form of a value: the runtime's string conversion for booleans,
// numbers and bigints, the global JSON.stringify for objects, the `name` of
// a function. Runs JavaScript for objects and functions.
Result<std::string> readableForm(napi_env env, napi_value value, napi_valuetype type) {
  switch (type) {
    case napi_boolean:
    case napi_number:
    case napi_bigint: {
      napi_value text;
      PACKSPAN_TRY(check(napi_coerce_to_string(env, value, &text), messages::kCoerceToString));
      return textIfString(env, text);
    }
    case napi_object: {
      napi_value global, json, stringify, text;
      PACKSPAN_TRY(check(napi_get_global(env, &global), messages::kGetGlobal));
      PACKSPAN_TRY(check(napi_get_named_property(env, global, "JSON", &json), messages::kGetJson));
      PACKSPAN_TRY(check(napi_get_named_property(env, json, "stringify", &stringify), messages::kGetStringify));
      PACKSPAN_TRY(check(napi_call_function(env, json, stringify, 1, &value, &text), messages::kCallStringify));
      return textIfString(env, text);
    }
    case napi_function: {
      napi_value name;
      PACKSPAN_TRY(check(napi_get_named_property(env, value, "name", &name), messages::kGetFunctionName));
      return textIfString(env, name);
    }
    default: return std::string();
  }
}

// "`number 0`", "`object {"a":1}`", "`function f`", "`undefined`".
Result<std::string> render(napi_env env, napi_value value) {
  napi_valuetype type;
  PACKSPAN_TRY(check(napi_typeof(env, value, &type), messages::kTypeOf));
  PACKSPAN_TRY_ASSIGN(std::string readable, readableForm(env, value, type));
  std::string out = "`";
  out += typeName(type);
  if (!readable.empty()) {
    out += ' ';
    json::appendExcerpt(readable, out);
  }
  out += '`';
  return out;
}

ModuleError notAString(napi_env env, napi_value value, napi_status status) {
  Result<std::string> rendering = render(env, value);
  if (!rendering.ok()) return std::move(rendering).error();
  return {status, messages::kNotAString.with(rendering.value())};
}

// Type check and (optionally) the bytes of a Uint8Array.
Result<Bytes> typedArrayInfo(napi_env env, napi_value value, bool wantBytes) {
  napi_typedarray_type type;
  std::size_t length = 0;
  void* data = nullptr;
  napi_status status = napi_get_typedarray_info(env, value, &type, wantBytes ? &length : nullptr,
                                                wantBytes ? &data : nullptr, nullptr, nullptr);
  PACKSPAN_TRY(check(status, messages::kTypedArrayInfo));
  if (type != napi_uint8_array)
    return invalidArg(messages::kNotUint8Array.with(std::to_string(static_cast<int>(type))));
  Bytes bytes;
  // A detached buffer gives no data (and length 0): empty text.
  if (data != nullptr) {
    bytes.data = static_cast<const char*>(data);
    bytes.length = length;
  }
  return bytes;
}

}  // namespace

Result<CallArgs> readCallArgs(napi_env env, napi_callback_info info, std::size_t count) {
  CallArgs call;
  std::size_t argc = count < kMaxCallArgs ? count : kMaxCallArgs;
  PACKSPAN_TRY(check(napi_get_cb_info(env, info, &argc, call.args.data(), &call.self, nullptr), messages::kReadCall));
  return call;
}

Done checkBytes(napi_env env, napi_value value) {
  PACKSPAN_TRY(typedArrayInfo(env, value, false));
  return {};
}

Result<Bytes> bytesOf(napi_env env, napi_value value) { return typedArrayInfo(env, value, true); }

Result<std::uint32_t> arrayLengthOf(napi_env env, napi_value value) {
  bool isArray = false;
  PACKSPAN_TRY(check(napi_is_array(env, value, &isArray), messages::kIsArray));
  if (!isArray) return invalidArg(messages::kNotAnArray);
  std::uint32_t length = 0;
  PACKSPAN_TRY(check(napi_get_array_length(env, value, &length), messages::kArrayLength));
  return length;
}

Result<napi_value> elementOf(napi_env env, napi_value array, std::uint32_t index) {
  napi_value element;
  const napi_status status = napi_get_element(env, array, index, &element);
  if (status != napi_ok) return ModuleError{status, messages::kGetElement.with(std::to_string(index))};
  return element;
}

namespace {

// Most strings (keys, versions) are short: one call into a buffer of this
// size reads them whole.
constexpr std::size_t kShortString = 128;

// Writes the UTF-8 of the string `value` at `out`, which has `room` bytes
// (at least kShortString), and sets `copied`. Done when it all fitted; else
// `length` is set to its full length and nothing else is written. The runtime
// writes whole characters only, so a string cut short leaves at most three
// of the bytes before the terminator unused.
Result<bool> writeIfShort(napi_env env, napi_value value, char* out, std::size_t room, std::size_t& copied,
                          std::size_t& length) {
  const napi_status status = napi_get_value_string_utf8(env, value, out, room, &copied);
  if (status != napi_ok) return notAString(env, value, status);
  if (copied + 4 < room) return true;
  PACKSPAN_TRY(check(napi_get_value_string_utf8(env, value, nullptr, 0, &length), messages::kReadString));
  return false;
}

// Writes the whole string `value` of `length` bytes at `out`, which has
// room for them and a terminator; the count written.
Result<std::size_t> writeWhole(napi_env env, napi_value value, char* out, std::size_t length) {
  std::size_t copied = 0;
  PACKSPAN_TRY(check(napi_get_value_string_utf8(env, value, out, length + 1, &copied), messages::kReadString));
  return copied;
}

// The length is the caller's to set (`a.length = 4e9` on a sparse array):
// room is reserved for no more than a small start, the elements decide the
// rest.
constexpr std::uint32_t kReservedElements = 64;
// Offsets and bytes are cheaper to reserve than strings: room for as many
// as these strings of 16 bytes (96 KiB in all) at most.
constexpr std::uint32_t kGuessedElements = 4096;

}  // namespace

Result<std::string> stringOf(napi_env env, napi_value value) {
  char small[kShortString];
  std::size_t copied = 0;
  std::size_t length = 0;
  PACKSPAN_TRY_ASSIGN(const bool whole, writeIfShort(env, value, small, sizeof small, copied, length));
  if (whole) return std::string(small, copied);
  std::string text(length, '\0');
  // The runtime writes length bytes and a terminator, which lands on the
  // string's own terminator.
  PACKSPAN_TRY_ASSIGN(copied, writeWhole(env, value, text.data(), length));
  text.resize(copied);
  return text;
}

Result<std::vector<std::string>> stringListOf(napi_env env, napi_value value) {
  std::vector<std::string> list;
  PACKSPAN_TRY_ASSIGN(const std::uint32_t length, arrayLengthOf(env, value));
  for (std::uint32_t index = 0; index < length; ++index) {
    PACKSPAN_TRY_ASSIGN(napi_value element, elementOf(env, value, index));
    if (list.empty()) list.reserve(length < kReservedElements ? length : kReservedElements);
    PACKSPAN_TRY_ASSIGN(std::string text, stringOf(env, element));
    list.push_back(std::move(text));
  }
  return list;
}

namespace {

// The bytes of the strings of a StringViews, one after the other, and where
// each ends.
class ViewsBuilder {
 public:
  // Room for `more` bytes after the used ones, growing by doubling.
  char* room(std::size_t more) {
    if (capacity_ - used_ < more) {
      std::size_t grown = capacity_ < 4096 ? 4096 : capacity_ * 2;
      while (grown - used_ < more) grown *= 2;
      std::unique_ptr<char[]> moved(new char[grown]);
      if (used_ != 0) std::memcpy(moved.get(), bytes_.get(), used_);
      bytes_ = std::move(moved);
      capacity_ = grown;
    }
    return bytes_.get() + used_;
  }
  // The next string is the `n` bytes written at room().
  void add(std::size_t n) {
    used_ += n;
    ends_.push_back(used_);
  }
  void reserve(std::size_t strings, std::size_t bytes) {
    ends_.reserve(strings);
    (void)room(bytes);
  }
  bool empty() const { return ends_.empty(); }

  StringViews finish() {
    StringViews views;
    views.strings.reserve(ends_.size());
    std::size_t begin = 0;
    for (const std::size_t end : ends_) {
      views.strings.emplace_back(bytes_.get() + begin, end - begin);
      begin = end;
    }
    views.bytes = std::move(bytes_);
    return views;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::vector<std::size_t> ends_;  // offsets: the buffer moves as it grows
};

// Below this many elements the calls per element cost less than the join.
constexpr std::uint32_t kJoinFrom = 16;

// Elements read ahead by the environment's joiner (environment.h): the
// strings of elements 0 to `next` - 1 have been added, and `value` is
// element `next` when `next` is below the length.
struct Joined {
  std::uint32_t next = 0;
  napi_value value = nullptr;
};

// Runs the joiner over the first `length` elements of `array` and adds the
// strings it joined, each written as its length in UTF-16 code units, a
// colon and its units.
Result<Joined> addJoined(napi_env env, napi_value joiner, napi_value array, std::uint32_t length, ViewsBuilder& views) {
  napi_value args[2] = {array, nullptr};
  PACKSPAN_TRY(check(napi_create_uint32(env, length, &args[1]), messages::kJoinStrings));
  napi_value answer = nullptr;
  PACKSPAN_TRY(check(napi_call_function(env, array, joiner, 2, args, &answer), messages::kJoinStrings));
  Joined joined{length, nullptr};
  napi_value text = answer;
  napi_valuetype type = napi_undefined;
  PACKSPAN_TRY(check(napi_typeof(env, answer, &type), messages::kJoinStrings));
  if (type != napi_string) {
    // Stopped early: {joined, next, value}, own data properties of an
    // object the joiner made.
    napi_value next = nullptr;
    PACKSPAN_TRY(check(napi_get_named_property(env, answer, "joined", &text), messages::kJoinStrings));
    PACKSPAN_TRY(check(napi_get_named_property(env, answer, "next", &next), messages::kJoinStrings));
    PACKSPAN_TRY(check(napi_get_named_property(env, answer, "value", &joined.value), messages::kJoinStrings));
    PACKSPAN_TRY(check(napi_get_value_uint32(env, next, &joined.next), messages::kJoinStrings));
  }
  std::size_t size = 0;
  PACKSPAN_TRY(check(napi_get_value_string_utf16(env, text, nullptr, 0, &size), messages::kJoinStrings));
  std::unique_ptr<char16_t[]> units(new char16_t[size + 1]);
  PACKSPAN_TRY(check(napi_get_value_string_utf16(env, text, units.get(), size + 1, &size), messages::kJoinStrings));
  views.reserve(joined.next, size * 3 / 2 + kShortString);
  const char16_t* at = units.get();
  const char16_t* const end = at + size;
  for (std::uint32_t i = 0; i < joined.next; ++i) {
    std::size_t count = 0;
    while (at < end && *at != u':') count = count * 10 + static_cast<std::size_t>(*at++ - u'0');
    ++at;
    if (count > static_cast<std::size_t>(end - at)) return ModuleError{napi_generic_failure, messages::kJoinStrings};
    char* const out = views.room(count * 3);
    views.add(static_cast<std::size_t>(json::writeUtf8(at, count, out) - out));
    at += count;
  }
  return joined;
}

}  // namespace

Result<StringViews> stringViewsOf(napi_env env, napi_value value) {
  ViewsBuilder views;
  PACKSPAN_TRY_ASSIGN(const std::uint32_t length, arrayLengthOf(env, value));
  // Many elements are read by one call of the environment's joiner, where
  // it has one; it hands back the element it stopped at, read already.
  Joined joined;
  const Environment* const environment = environmentOf(env);
  if (length >= kJoinFrom && environment != nullptr && environment->joinStrings() != nullptr) {
    napi_value joiner = nullptr;
    PACKSPAN_TRY(check(napi_get_reference_value(env, environment->joinStrings(), &joiner), messages::kJoinStrings));
    if (joiner != nullptr) {
      PACKSPAN_TRY_ASSIGN(joined, addJoined(env, joiner, value, length, views));
    }
  }
  for (std::uint32_t index = joined.next; index < length; ++index) {
    napi_value element = nullptr;
    if (index == joined.next && joined.value != nullptr) {
      element = joined.value;
    } else {
      PACKSPAN_TRY_ASSIGN(element, elementOf(env, value, index));
    }
    if (views.empty()) {
      // Offsets and bytes are small: room for a dense array of short
      // version strings, within the bound.
      const std::size_t guessed = length < kGuessedElements ? length : kGuessedElements;
      views.reserve(guessed, guessed * 16 + kShortString);
    }
    char* out = views.room(kShortString);
    std::size_t copied = 0;
    std::size_t whole = 0;
    PACKSPAN_TRY_ASSIGN(const bool fitted, writeIfShort(env, element, out, kShortString, copied, whole));
    if (!fitted) {
      out = views.room(whole + 1);
      PACKSPAN_TRY_ASSIGN(copied, writeWhole(env, element, out, whole));
    }
    views.add(copied);
  }
  return views.finish();
}

ModuleError emptyPathError() { return invalidArg(messages::kEmptyPath); }

Result<TextAndPath> readTextAndPath(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 2));
  napi_value json = call.args[0];
  PACKSPAN_TRY(checkBytes(env, json));
  PACKSPAN_TRY_ASSIGN(json::PathKeys keys, pathKeysOf(env, call.args[1]));
  if (keys.empty()) return emptyPathError();
  // Converting `paths` may have run JavaScript that detached or resized the
  // buffer: only now are its pointer and length taken.
  PACKSPAN_TRY_ASSIGN(const std::string_view text, jsonTextOf(env, json));
  return TextAndPath{text, std::move(keys)};
}

}  // namespace packspan::binding
