// The registry helper's addon (build/packspan_registry.node): what
// packspan/registry reads a package document by, over the same core as the
// main addon and with its conversions and errors.
//
//   indexForChoice(json, withTimes) -> { numbers, versionKeys, timeKeys }
//     numbers, a Uint32Array: the document's span, the span of each field
//     of kChoiceFieldNames (last occurrence), the number of members of
//     `versions` and of `time`, and for each of the two lists 1 when its
//     keys are plain (ChoiceIndex::plainVersionKeys), else 0; then for each
//     member of `versions` the spans of its key, its value, its
//     `deprecated` and its `engines` (the last two left out of the pass:
//     none until readFacts reads them) and where its key starts in
//     versionKeys, in UTF-16 code units; then for each member of `time`
//     the spans of its key and value and where its key starts in timeKeys.
//     A span is two numbers, start and end; kNoSpan for both where there is
//     none.
//     versionKeys, timeKeys: the raw texts of those keys (escapes as
//     written), each followed by a line feed, which no raw key holds.
//     A text that is not one well-formed JSON value throws the error that
//     `new Package` throws for it.
//   readFacts(json, numbers, slots): reads the `deprecated` and `engines`
//     of the manifests of the members of `versions` that the Uint32Array
//     `slots` numbers into `numbers`; false when one of them no longer
//     reads (the bytes were changed), whose facts are left as none.
#include <node_api.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "module/binding/args.h"
#include "module/binding/exports.h"
#include "module/binding/messages.h"
#include "module/binding/report.h"
#include "module/binding/result.h"
#include "module/binding/values.h"
#include "package/choice_index.h"

namespace packspan::binding {

namespace {

constexpr char kReadFlag[] = "Failed to read a boolean argument";
constexpr char kJoinKeys[] = "Failed to create the keys' napi string";
constexpr char kNotIndex[] = "Expected the numbers of indexForChoice";

constexpr std::size_t kHeader = 2 + 2 * package::kChoiceFields + 4;
constexpr std::size_t kVersionCount = 2 + 2 * package::kChoiceFields;
constexpr std::size_t kPerVersion = 9;
constexpr std::size_t kPerTime = 5;

std::uint32_t* put(std::uint32_t* at, package::Span span) {
  at[0] = span.start;
  at[1] = span.end;
  return at + 2;
}

// The raw keys of `members`, each followed by a line feed.
template <class Members, class KeyOf>
std::string joinedKeys(std::string_view text, const Members& members, KeyOf keyOf) {
  std::size_t size = 0;
  for (const auto& m : members) size += keyOf(m).end - keyOf(m).start + 1;
  std::string joined;
  joined.reserve(size);
  for (const auto& m : members) {
    const package::Span key = keyOf(m);
    joined.append(text.substr(key.start, key.end - key.start));
    joined += '\n';
  }
  return joined;
}

// The length in UTF-16 code units of the raw key `key` of `text` (valid
// UTF-8) with its line feed.
std::uint32_t keyUnits(std::string_view text, package::Span key) {
  // Most keys are ASCII, one unit a byte: eight bytes looked at a time.
  std::uint64_t high = 0;
  std::uint32_t i = key.start;
  for (std::uint64_t word = 0; i + 8 <= key.end; i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (std::uint32_t j = i; j < key.end; ++j) high |= static_cast<unsigned char>(text[j]);
  if ((high & 0x8080808080808080u) == 0) return key.end - key.start + 1;
  std::uint32_t units = 1;
  for (i = key.start; i < key.end; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    units += (byte & 0xC0) != 0x80 ? 1 : 0;  // a character's first byte
    units += byte >= 0xF0 ? 1 : 0;           // beyond the BMP: a surrogate pair
  }
  return units;
}

Result<napi_value> numbersOf(napi_env env, std::string_view text, const package::ChoiceIndex& index) {
  std::uint32_t versionKeyAt = 0;
  std::uint32_t timeKeyAt = 0;
  const std::size_t count = kHeader + index.versions.size() * kPerVersion + index.times.size() * kPerTime;
  void* data = nullptr;
  napi_value buffer;
  napi_value array;
  PACKSPAN_TRY(
      check(napi_create_arraybuffer(env, count * sizeof(std::uint32_t), &data, &buffer), messages::kCreateArrayBuffer));
  std::uint32_t* at = put(static_cast<std::uint32_t*>(data), index.document);
  for (const package::Span field : index.fields) at = put(at, field);
  *at++ = static_cast<std::uint32_t>(index.versions.size());
  *at++ = static_cast<std::uint32_t>(index.times.size());
  *at++ = index.plainVersionKeys ? 1 : 0;
  *at++ = index.plainTimeKeys ? 1 : 0;
  for (const package::VersionSpan& v : index.versions) {
    at = put(put(put(put(at, v.member.key), v.member.value), v.facts.deprecated), v.facts.engines);
    *at++ = versionKeyAt;
    versionKeyAt += keyUnits(text, v.member.key);
  }
  for (const package::MemberSpan& t : index.times) {
    at = put(put(at, t.key), t.value);
    *at++ = timeKeyAt;
    timeKeyAt += keyUnits(text, t.key);
  }
  PACKSPAN_TRY(
      check(napi_create_typedarray(env, napi_uint32_array, count, buffer, 0, &array), messages::kCreateUint32Array));
  return array;
}

Result<napi_value> keysOf(napi_env env, const std::string& joined) {
  napi_value value;
  if (joined.size() > kMaxStringLength) return invalidArg(kJoinKeys);
  PACKSPAN_TRY_ASSIGN(value, toText(env, joined));
  return value;
}

Result<napi_value> indexResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 2));
  bool withTimes = false;
  PACKSPAN_TRY(check(napi_get_value_bool(env, call.args[1], &withTimes), kReadFlag));
  PACKSPAN_TRY_ASSIGN(const std::string_view text, jsonTextOf(env, call.args[0]));
  json::Result<package::ChoiceIndex> read = package::indexForChoice(text, {.facts = false, .times = withTimes});
  if (!read.ok()) return jsonFailure(read.error(), text);
  const package::ChoiceIndex& index = read.value();

  Named parts[3] = {{"numbers", nullptr}, {"versionKeys", nullptr}, {"timeKeys", nullptr}};
  PACKSPAN_TRY_ASSIGN(parts[0].value, numbersOf(env, text, index));
  PACKSPAN_TRY_ASSIGN(parts[1].value,
                      keysOf(env, joinedKeys(text, index.versions, [](const auto& v) { return v.member.key; })));
  PACKSPAN_TRY_ASSIGN(parts[2].value, keysOf(env, joinedKeys(text, index.times, [](const auto& t) { return t.key; })));
  return objectWith(env, parts);
}

// The elements of a Uint32Array argument, borrowed for the call.
Result<std::span<std::uint32_t>> uint32sOf(napi_env env, napi_value value) {
  napi_typedarray_type type;
  std::size_t length = 0;
  void* data = nullptr;
  PACKSPAN_TRY(
      check(napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr), messages::kTypedArrayInfo));
  if (type != napi_uint32_array || (length != 0 && data == nullptr)) return invalidArg(kNotIndex);
  return std::span<std::uint32_t>(static_cast<std::uint32_t*>(data), length);
}

Result<napi_value> readFactsResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 3));
  PACKSPAN_TRY_ASSIGN(const std::span<std::uint32_t> numbers, uint32sOf(env, call.args[1]));
  PACKSPAN_TRY_ASSIGN(const std::span<const std::uint32_t> slots, uint32sOf(env, call.args[2]));
  if (numbers.size() < kHeader) return invalidArg(kNotIndex);
  const std::size_t versions = numbers[kVersionCount];
  if (versions > (numbers.size() - kHeader) / kPerVersion) return invalidArg(kNotIndex);
  PACKSPAN_TRY_ASSIGN(const std::string_view text, jsonTextOf(env, call.args[0]));
  bool all = true;
  for (const std::uint32_t slot : slots) {
    if (slot >= versions) return invalidArg(kNotIndex);
    std::uint32_t* const version = numbers.data() + kHeader + std::size_t{slot} * kPerVersion;
    const std::optional<package::ManifestFacts> facts = package::readManifestFacts(text, {version[2], version[3]});
    all = all && facts.has_value();
    const package::ManifestFacts read = facts.value_or(package::ManifestFacts{});
    put(put(version + 4, read.deprecated), read.engines);
  }
  return toBool(env, all);
}

napi_value indexForChoice(napi_env env, napi_callback_info info) { return finish(env, indexResult(env, info)); }
napi_value readFacts(napi_env env, napi_callback_info info) { return finish(env, readFactsResult(env, info)); }

const ExportRow kExports[] = {
    function("indexForChoice", "index_for_choice", indexForChoice),
    function("readFacts", "read_facts", readFacts),
};

}  // namespace

}  // namespace packspan::binding

// Written by hand: Node-API's module macro would export a second symbol.
extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return packspan::binding::registerExports(env, exports, packspan::binding::kExports);
}
