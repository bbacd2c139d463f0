// The edit helpers' addon (build/packspan_edit.node): the lookups that the
// JavaScript of `packspan/edit` splices by, over the same core as the main
// addon and with its conversions and errors.
//
//   locate(json, pathList, deletes) or locate(json, joinedKeys, counts):
//   `deletes` is a Uint8Array, non-zero for each path whose property is to
//   be deleted; the second form (joinedPathListOf) carries those marks at
//   the end of `counts`.
//     -> Uint32Array: a Header, then a PathPosition for each path, an
//     ObjectPosition for each object and a DeleteCut for each cut that the
//     deletes make (json/delete_position.h); kNoOffset stands for "none".
//   layout: where each of those numbers lies, by name (see layoutObject),
//     which packspan/edit reads its offsets from.
//   valueSpan(text) -> [start, end]: the one JSON value of `text`.
//   valueSpans(texts) -> Uint32Array: start and end of each text's value.
#include <node_api.h>

#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/delete_position.h"
#include "json/document.h"
#include "json/locate_many.h"
#include "json/utf8.h"
#include "module/binding/args.h"
#include "module/binding/exports.h"
#include "module/binding/messages.h"
#include "module/binding/report.h"
#include "module/binding/result.h"
#include "module/binding/values.h"

namespace packspan::binding {

namespace {

// What locate's numbers start with.
struct Header {
  std::uint32_t objects = 0;  // ObjectPositions after the paths
  std::uint32_t cuts = 0;     // DeleteCuts after the objects
};

// A record of locate's numbers: its size and its fields, each named as its
// member and placed at its offset, in numbers.
struct Field {
  const char* name;
  std::uint32_t offset;
};
template <class Record>
constexpr std::uint32_t kFieldsOf = sizeof(Record) / sizeof(std::uint32_t);
#define PACKSPAN_FIELD(Record, member) \
  Field { #member, offsetof(Record, member) / sizeof(std::uint32_t) }

constexpr Field kHeaderFields[] = {PACKSPAN_FIELD(Header, objects), PACKSPAN_FIELD(Header, cuts)};
constexpr Field kPathFields[] = {
    PACKSPAN_FIELD(json::PathPosition, status),     PACKSPAN_FIELD(json::PathPosition, nameStart),
    PACKSPAN_FIELD(json::PathPosition, valueStart), PACKSPAN_FIELD(json::PathPosition, valueEnd),
    PACKSPAN_FIELD(json::PathPosition, index),      PACKSPAN_FIELD(json::PathPosition, previousEnd),
    PACKSPAN_FIELD(json::PathPosition, commaAfter), PACKSPAN_FIELD(json::PathPosition, parent),
    PACKSPAN_FIELD(json::PathPosition, ancestor),   PACKSPAN_FIELD(json::PathPosition, twin),
};
constexpr Field kObjectFields[] = {
    PACKSPAN_FIELD(json::ObjectPosition, brace),           PACKSPAN_FIELD(json::ObjectPosition, close),
    PACKSPAN_FIELD(json::ObjectPosition, count),           PACKSPAN_FIELD(json::ObjectPosition, lastNameStart),
    PACKSPAN_FIELD(json::ObjectPosition, lastValueStart),  PACKSPAN_FIELD(json::ObjectPosition, lastValueEnd),
    PACKSPAN_FIELD(json::ObjectPosition, holderNameStart), PACKSPAN_FIELD(json::ObjectPosition, depth),
};
constexpr Field kCutFields[] = {
    PACKSPAN_FIELD(json::DeleteCut, start),
    PACKSPAN_FIELD(json::DeleteCut, end),
    PACKSPAN_FIELD(json::DeleteCut, object),
    PACKSPAN_FIELD(json::DeleteCut, members),
};
#undef PACKSPAN_FIELD
// Every number of a record is named: its fields are as many as its size.
static_assert(std::size(kHeaderFields) == kFieldsOf<Header> && sizeof(Header) % sizeof(std::uint32_t) == 0);
static_assert(std::size(kPathFields) == kFieldsOf<json::PathPosition> &&
              sizeof(json::PathPosition) % sizeof(std::uint32_t) == 0);
static_assert(std::size(kObjectFields) == kFieldsOf<json::ObjectPosition> &&
              sizeof(json::ObjectPosition) % sizeof(std::uint32_t) == 0);
static_assert(std::size(kCutFields) == kFieldsOf<json::DeleteCut> &&
              sizeof(json::DeleteCut) % sizeof(std::uint32_t) == 0);

// A path's status, by name.
constexpr Field kStatuses[] = {
    {"ParentNotFound", static_cast<std::uint32_t>(json::PathPosition::Status::ParentNotFound)},
    {"Absent", static_cast<std::uint32_t>(json::PathPosition::Status::Absent)},
    {"Found", static_cast<std::uint32_t>(json::PathPosition::Status::Found)},
};

// A list of paths, each converted as the path of a lookup is (an empty one
// rejected), all keys in one list: path i is keys[ends[i-1]..ends[i]).
struct PathList {
  std::vector<std::string> keys;
  std::vector<std::size_t> ends;
  std::vector<std::uint8_t> deletes;  // one mark a path, non-zero: a delete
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
  const std::size_t at = out.size();
  out.resize(at + 3 * units.size());
  char* const end = json::writeUtf8(units.data(), units.size(), out.data() + at);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

// The same list from one string of all keys, end to end, and a Uint32Array
// of the number of paths, the number of keys of each, the length of each
// key in UTF-16 units and each path's delete mark: two Node-API calls for
// any number of paths, where the arrays take several per key and a typed
// array of marks made for each call costs more than the lookup of a small
// document. What packspan/edit passes when every key is a string.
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
  // The number of paths, their key counts, as many lengths as those add up
  // to, then a mark for each path.
  const std::size_t paths = static_cast<const std::uint32_t*>(data)[0];
  const std::uint32_t* numbers = static_cast<const std::uint32_t*>(data) + 1;
  if (paths > length - 1) return invalidArg(messages::kCountsMismatch);
  std::size_t keys = 0;
  for (std::size_t p = 0; p < paths; ++p) keys += numbers[p];
  if (1 + paths + keys + paths != length) return invalidArg(messages::kCountsMismatch);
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
  list.deletes.assign(lengths, lengths + paths);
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

// The non-zero marks of a Uint8Array of one byte per path.
Result<std::span<const std::uint8_t>> deleteMarksOf(napi_env env, napi_value value, std::size_t paths) {
  napi_typedarray_type type;
  std::size_t length = 0;
  void* data = nullptr;
  PACKSPAN_TRY(
      check(napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr), messages::kTypedArrayInfo));
  if (type != napi_uint8_array || length != paths || (length != 0 && data == nullptr)) {
    return invalidArg(messages::kNotDeleteMarks);
  }
  return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), length);
}

// Appends the records to `numbers` at `at`, moving `at` past them.
template <class Record>
void appendRecords(std::vector<std::uint32_t>& numbers, std::size_t& at, const std::vector<Record>& records) {
  if (!records.empty()) std::memcpy(numbers.data() + at, records.data(), records.size() * sizeof(Record));
  at += records.size() * kFieldsOf<Record>;
}

Result<napi_value> locateResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 3));
  PACKSPAN_TRY(checkBytes(env, call.args[0]));
  napi_valuetype type;
  PACKSPAN_TRY(check(napi_typeof(env, call.args[1], &type), messages::kTypeOf));
  const bool joined = type == napi_string;
  PACKSPAN_TRY_ASSIGN(PathList list,
                      joined ? joinedPathListOf(env, call.args[1], call.args[2]) : pathListOf(env, call.args[1]));
  // The conversions may have run JavaScript that detached or resized the
  // buffers: only now are their pointers and lengths taken.
  if (!joined) {
    PACKSPAN_TRY_ASSIGN(const std::span<const std::uint8_t> marks, deleteMarksOf(env, call.args[2], list.ends.size()));
    list.deletes.assign(marks.begin(), marks.end());
  }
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
  const std::vector<json::DeleteCut> cuts = json::deleteCuts(found, list.deletes);

  const std::vector<Header> header = {
      {static_cast<std::uint32_t>(found.objects.size()), static_cast<std::uint32_t>(cuts.size())}};
  std::vector<std::uint32_t> numbers(kFieldsOf<Header> + found.paths.size() * kFieldsOf<json::PathPosition> +
                                     found.objects.size() * kFieldsOf<json::ObjectPosition> +
                                     cuts.size() * kFieldsOf<json::DeleteCut>);
  std::size_t at = 0;
  appendRecords(numbers, at, header);
  appendRecords(numbers, at, found.paths);
  appendRecords(numbers, at, found.objects);
  appendRecords(numbers, at, cuts);
  return numbersValue(env, numbers);
}

Result<napi_value> valueSpanResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 1));
  PACKSPAN_TRY_ASSIGN(const std::string_view text, jsonTextOf(env, call.args[0]));
  const json::Result<json::ValidText> value = json::validateDocument(text);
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
    const json::Result<json::ValidText> value = json::validateDocument(text);
    if (!value.ok()) return jsonFailure(value.error(), text);
    const auto begin = static_cast<std::uint32_t>(value.value().data() - text.data());
    spans.push_back(begin);
    spans.push_back(begin + static_cast<std::uint32_t>(value.value().size()));
  }
  return numbersValue(env, spans);
}

// An object of the names and numbers of `fields`.
Result<napi_value> namesObject(napi_env env, std::span<const Field> fields) {
  PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env));
  for (const Field& field : fields) {
    PACKSPAN_TRY_ASSIGN(napi_value offset, toU32(env, field.offset));
    PACKSPAN_TRY(defineOwn(env, object, field.name, offset));
  }
  return object;
}

// { size, fields: { name: offset, ... } } for a record of `size` numbers.
Result<napi_value> recordObject(napi_env env, std::uint32_t size, std::span<const Field> fields) {
  Named properties[2] = {{"size", nullptr}, {"fields", nullptr}};
  PACKSPAN_TRY_ASSIGN(properties[0].value, toU32(env, size));
  PACKSPAN_TRY_ASSIGN(properties[1].value, namesObject(env, fields));
  return objectWith(env, properties);
}

// The layout of locate's numbers: { none, header, path, object, cut, status },
// each record as recordObject gives it, `status` the values of a path's
// status by name, `none` the number that stands for no offset.
Result<napi_value> layoutObject(napi_env env, const ExportRow&) {
  Named properties[6] = {{"none", nullptr},   {"header", nullptr}, {"path", nullptr},
                         {"object", nullptr}, {"cut", nullptr},    {"status", nullptr}};
  PACKSPAN_TRY_ASSIGN(properties[0].value, toU32(env, json::kNoOffset));
  PACKSPAN_TRY_ASSIGN(properties[1].value, recordObject(env, kFieldsOf<Header>, kHeaderFields));
  PACKSPAN_TRY_ASSIGN(properties[2].value, recordObject(env, kFieldsOf<json::PathPosition>, kPathFields));
  PACKSPAN_TRY_ASSIGN(properties[3].value, recordObject(env, kFieldsOf<json::ObjectPosition>, kObjectFields));
  PACKSPAN_TRY_ASSIGN(properties[4].value, recordObject(env, kFieldsOf<json::DeleteCut>, kCutFields));
  PACKSPAN_TRY_ASSIGN(properties[5].value, namesObject(env, kStatuses));
  return objectWith(env, properties);
}

napi_value locate(napi_env env, napi_callback_info info) { return finish(env, locateResult(env, info)); }
napi_value valueSpan(napi_env env, napi_callback_info info) { return finish(env, valueSpanResult(env, info)); }
napi_value valueSpans(napi_env env, napi_callback_info info) { return finish(env, valueSpansResult(env, info)); }

// The exports, in order.
const ExportRow kExports[] = {
    function("locate", "locate", locate),
    function("valueSpan", "valueSpan", valueSpan),
    function("valueSpans", "valueSpans", valueSpans),
    {.name = "layout", .define = layoutObject},
};

}  // namespace

}  // namespace packspan::binding

// Written by hand: Node-API's module macro would export a second symbol.
extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return packspan::binding::registerExports(env, exports, packspan::binding::kExports);
}
