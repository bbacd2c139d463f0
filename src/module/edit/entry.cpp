// The edit helpers' addon (build/packspan_edit.node): the lookups that the
// JavaScript of `packspan/edit` splices by, over the same core as the main
// addon and with its conversions and errors.
//
//   locate(json, pathList) or locate(json, joinedKeys, counts): see
//   joinedPathListOf for the second form. -> Uint32Array: for each path kPathFields
//     numbers (PathPosition in order), then for each object kObjectFields
//     numbers (ObjectPosition in order); kNoOffset stands for "none".
//   valueSpan(text) -> [start, end]: the one JSON value of `text`.
//   valueSpans(texts) -> Uint32Array: start and end of each text's value.
#include <node_api.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "json/locate_many.h"
#include "json/utf8.h"
#include "module/args.h"
#include "module/exports.h"
#include "module/messages.h"
#include "module/report.h"
#include "module/result.h"
#include "module/values.h"
#include "package/document.h"

namespace packspan::binding {

namespace {

constexpr std::size_t kPathFields = sizeof(json::PathPosition) / sizeof(std::uint32_t);
constexpr std::size_t kObjectFields = sizeof(json::ObjectPosition) / sizeof(std::uint32_t);
static_assert(kPathFields == 10 && kObjectFields == 8);

// A list of paths, each converted as the path of a lookup is (an empty one
// rejected), all keys in one list: path i is keys[ends[i-1]..ends[i]).
struct PathList {
  std::vector<std::string> keys;
  std::vector<std::size_t> ends;
};

Result<PathList> pathListOf(napi_env env, napi_value value) {
  PathList list;
  PACKSPAN_TRY_ASSIGN(const std::uint32_t paths, arrayLengthOf(env, value));
  for (std::uint32_t p = 0; p < paths; ++p) {
    PACKSPAN_TRY_ASSIGN(napi_value path, elementOf(env, value, p));
    PACKSPAN_TRY_ASSIGN(json::PathKeys keys, pathKeysOf(env, path));
    if (keys.empty()) return emptyPathError();
    for (std::string& key : keys) list.keys.push_back(std::move(key));
    list.ends.push_back(list.keys.size());
  }
  return list;
}

// Appends the UTF-8 form of UTF-16 `units`, an unpaired surrogate as U+FFFD
// (as the runtime converts a string).
void appendUtf8(std::u16string_view units, std::string& out) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    json::appendCodePoint(c, out);
  }
}

// The same list from one string of all keys, end to end, and a Uint32Array
// of the number of paths, the number of keys of each, and the length of
// each key in UTF-16 units: two Node-API calls for any number of paths, where the arrays
// take several per key. What packspan/edit passes when every key is a
// string.
Result<PathList> joinedPathListOf(napi_env env, napi_value joined, napi_value counts) {
  std::size_t units = 0;
  PACKSPAN_TRY(check(napi_get_value_string_utf16(env, joined, nullptr, 0, &units), messages::kReadString));
  std::u16string text(units, u'\0');
  std::size_t copied = 0;
  PACKSPAN_TRY(check(napi_get_value_string_utf16(env, joined, text.data(), units + 1, &copied), messages::kReadString));
  napi_typedarray_type type;
  std::size_t length = 0;
  void* data = nullptr;
  PACKSPAN_TRY(
      check(napi_get_typedarray_info(env, counts, &type, &length, &data, nullptr, nullptr), messages::kTypedArrayInfo));
  if (type != napi_uint32_array || (length != 0 && data == nullptr)) return invalidArg(messages::kNotKeyCounts);
  if (length == 0) return invalidArg(messages::kCountsMismatch);
  // The number of paths, their key counts, then as many lengths as those
  // add up to.
  const std::size_t paths = static_cast<const std::uint32_t*>(data)[0];
  const std::uint32_t* numbers = static_cast<const std::uint32_t*>(data) + 1;
  if (paths > length - 1) return invalidArg(messages::kCountsMismatch);
  std::size_t keys = 0;
  for (std::size_t p = 0; p < paths; ++p) keys += numbers[p];
  if (1 + paths + keys != length) return invalidArg(messages::kCountsMismatch);
  PathList list;
  list.keys.reserve(keys);
  list.ends.reserve(paths);
  std::size_t unit = 0;
  const std::uint32_t* lengths = numbers + paths;
  for (std::size_t p = 0; p < paths; ++p) {
    if (numbers[p] == 0) return emptyPathError();
    for (std::uint32_t k = 0; k < numbers[p]; ++k, ++lengths) {
      if (*lengths > copied - unit) return invalidArg(messages::kLengthsExceedKeys);
      std::string key;
      appendUtf8(std::u16string_view(text).substr(unit, *lengths), key);
      unit += *lengths;
      list.keys.push_back(std::move(key));
    }
    list.ends.push_back(list.keys.size());
  }
  if (unit != copied) return invalidArg(messages::kLengthsShortOfKeys);
  return list;
}

// The numbers as a new Uint32Array.
Result<napi_value> numbersValue(napi_env env, const std::vector<std::uint32_t>& numbers) {
  void* data = nullptr;
  napi_value buffer;
  napi_value array;
  PACKSPAN_TRY(check(napi_create_arraybuffer(env, numbers.size() * sizeof(std::uint32_t), &data, &buffer),
                     messages::kCreateArrayBuffer));
  if (!numbers.empty()) std::memcpy(data, numbers.data(), numbers.size() * sizeof(std::uint32_t));
  PACKSPAN_TRY(check(napi_create_typedarray(env, napi_uint32_array, numbers.size(), buffer, 0, &array),
                     messages::kCreateUint32Array));
  return array;
}

Result<napi_value> locateResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 3));
  PACKSPAN_TRY(checkBytes(env, call.args[0]));
  napi_valuetype type;
  PACKSPAN_TRY(check(napi_typeof(env, call.args[1], &type), messages::kTypeOf));
  PACKSPAN_TRY_ASSIGN(const PathList list, type == napi_string ? joinedPathListOf(env, call.args[1], call.args[2])
                                                               : pathListOf(env, call.args[1]));
  // The conversions may have run JavaScript that detached or resized the
  // buffer: only now are its pointer and length taken.
  PACKSPAN_TRY_ASSIGN(const std::string_view text, jsonTextOf(env, call.args[0]));
  const std::vector<std::string_view> keys(list.keys.begin(), list.keys.end());
  std::vector<json::KeyPath> paths;
  paths.reserve(list.ends.size());
  std::size_t begin = 0;
  for (const std::size_t end : list.ends) {
    paths.emplace_back(keys.data() + begin, end - begin);
    begin = end;
  }
  json::ManyPositions found;
  if (const json::Status located = json::locateMany(text, paths, found); !located.ok()) {
    return jsonFailure(located.error(), text);
  }

  std::vector<std::uint32_t> numbers(found.paths.size() * kPathFields + found.objects.size() * kObjectFields);
  if (!found.paths.empty())
    std::memcpy(numbers.data(), found.paths.data(), found.paths.size() * sizeof(json::PathPosition));
  if (!found.objects.empty()) {
    std::memcpy(numbers.data() + found.paths.size() * kPathFields, found.objects.data(),
                found.objects.size() * sizeof(json::ObjectPosition));
  }
  return numbersValue(env, numbers);
}

Result<napi_value> valueSpanResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 1));
  PACKSPAN_TRY_ASSIGN(const std::string_view text, jsonTextOf(env, call.args[0]));
  const json::Result<package::ValidText> value = package::validateDocument(text);
  if (!value.ok()) return jsonFailure(value.error(), text);
  ElementKeys keys;
  const auto begin = static_cast<std::uint32_t>(value.value().data() - text.data());
  return spanArray(env, keys, {begin, begin + static_cast<std::uint32_t>(value.value().size())});
}

// valueSpans(texts): [start0, end0, start1, end1, ...] for Uint8Arrays that
// each hold one JSON value; the first that does not is thrown.
Result<napi_value> valueSpansResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 1));
  std::vector<napi_value> values;
  PACKSPAN_TRY_ASSIGN(const std::uint32_t length, arrayLengthOf(env, call.args[0]));
  for (std::uint32_t index = 0; index < length; ++index) {
    PACKSPAN_TRY_ASSIGN(napi_value element, elementOf(env, call.args[0], index));
    PACKSPAN_TRY(checkBytes(env, element));
    values.push_back(element);
  }
  std::vector<std::uint32_t> spans;
  spans.reserve(values.size() * 2);
  for (napi_value element : values) {
    PACKSPAN_TRY_ASSIGN(const std::string_view text, jsonTextOf(env, element));
    const json::Result<package::ValidText> value = package::validateDocument(text);
    if (!value.ok()) return jsonFailure(value.error(), text);
    const auto begin = static_cast<std::uint32_t>(value.value().data() - text.data());
    spans.push_back(begin);
    spans.push_back(begin + static_cast<std::uint32_t>(value.value().size()));
  }
  return numbersValue(env, spans);
}

napi_value locate(napi_env env, napi_callback_info info) { return finish(env, locateResult(env, info)); }
napi_value valueSpan(napi_env env, napi_callback_info info) { return finish(env, valueSpanResult(env, info)); }
napi_value valueSpans(napi_env env, napi_callback_info info) { return finish(env, valueSpansResult(env, info)); }

// The exports, in order.
const ExportRow kExports[] = {
    function("locate", "locate", locate),
    function("valueSpan", "valueSpan", valueSpan),
    function("valueSpans", "valueSpans", valueSpans),
};

}  // namespace

}  // namespace packspan::binding

// Written by hand: Node-API's module macro would export a second symbol.
extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return packspan::binding::registerExports(env, exports, packspan::binding::kExports);
}
