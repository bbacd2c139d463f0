// getMetaInfo() and isUnpublished of `Package`.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "module/package_class.h"
#include "module/package_members.h"
#include "module/record_values.h"
#include "module/report.h"
#include "module/values.h"
#include "package/meta_info.h"

namespace packspan::binding {

namespace {

// Sets `name` to the converted value when there is one.
template <class T, class Convert>
Done setPresent(napi_env env, napi_value object, std::string_view name, const std::optional<T>& value,
                const Convert& convert) {
  // An absent value counts as success and leaves the property off the object, where setting it to
  // `undefined` would make it show up among the keys. The optional decides, not the content: one
  // that holds an empty string still sets the property.
  if (!value) return {};
  PACKSPAN_TRY_ASSIGN(napi_value converted, convert(*value));
  return setNamed(env, object, name, converted);
}

// The version keys, in document order.
Result<napi_value> keyListValue(napi_env env, const std::vector<std::string>& keys) {
  // Checked before the cast below, which would wrap: 4294967296 keys would become length 0 and
  // return an empty array as if the document had no versions.
  if (keys.size() > std::numeric_limits<std::uint32_t>::max()) return invalidArg("Failed to create napi Array");
  const auto length = static_cast<std::uint32_t>(keys.size());
  PACKSPAN_TRY_ASSIGN(napi_value array, newArray(env, length));
  for (std::uint32_t i = 0; i < length; ++i) {
    PACKSPAN_TRY_ASSIGN(napi_value key, toText(env, keys[i]));
    PACKSPAN_TRY(setElement(env, array, i, key));
  }
  return array;
}

// The result object: name, description, readme, repository, maintainers,
// distTags and time where the document has them, then isUnpublished and
// versionKeys always.
Result<napi_value> metaInfoValue(napi_env env, const package::MetaInfoRaw& meta) {
  const auto text = [env](const std::string& s) { return toText(env, s); };
  const auto map = [env](const package::StringMap& m) { return stringMapValue(env, m); };
  // Property order in the result follows the order of the calls below, since JavaScript lists such
  // string keys in the order they were added.
  PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env));
  PACKSPAN_TRY(setPresent(env, object, "name", meta.name, text));
  PACKSPAN_TRY(setPresent(env, object, "description", meta.description, text));
  PACKSPAN_TRY(setPresent(env, object, "readme", meta.readme, text));
  // The repository is a variant and not an optional, so setPresent does not fit. Without this test
  // fieldValue would turn the empty state into `null`, and a document without a repository would
  // get `repository: null`.
  if (!std::holds_alternative<std::monostate>(meta.repository)) {
    PACKSPAN_TRY_ASSIGN(napi_value repository, fieldValue(env, meta.repository));
    PACKSPAN_TRY(setNamed(env, object, "repository", repository));
  }
  PACKSPAN_TRY(setPresent(env, object, "maintainers", meta.maintainers,
                          [env](const package::RecordList& people) { return recordListValue(env, people); }));
  PACKSPAN_TRY(setPresent(env, object, "distTags", meta.distTags, map));
  PACKSPAN_TRY(setPresent(env, object, "time", meta.time.entries, map));
  // Set even when meta.time.entries is empty, so a result without `time` still says whether the
  // package is unpublished.
  PACKSPAN_TRY_ASSIGN(napi_value unpublished, toBool(env, meta.time.unpublished));
  PACKSPAN_TRY(setNamed(env, object, "isUnpublished", unpublished));
  // Also unconditional: no versions gives an empty array, and callers can read its length without
  // testing for the property.
  PACKSPAN_TRY_ASSIGN(napi_value keys, keyListValue(env, meta.versionKeys));
  PACKSPAN_TRY(setNamed(env, object, "versionKeys", keys));
  return object;
}

// Arguments are ignored. A failure is positioned in the document text.
Result<napi_value> metaInfo(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, receiverOf(env, info));
  package::MetaInfoRaw meta;
  // The returned optional holds an error, so a filled one means failure. `meta` is converted only
  // when it is empty, and a document that fails to read yields no partial object.
  if (std::optional<json::JsonError> error = package::readMetaInfo(document->text(), meta)) {
    return jsonFailure(*error, document->text());
  }
  return metaInfoValue(env, meta);
}

Result<napi_value> unpublished(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, receiverOf(env, info));
  // Asks the document text directly instead of building the meta info, and keeps no result: each
  // read of the property runs the query again.
  return toBool(env, package::isUnpublished(document->text()));
}

}  // namespace

napi_value packageGetMetaInfo(napi_env env, napi_callback_info info) { return finish(env, metaInfo(env, info)); }

napi_value packageIsUnpublished(napi_env env, napi_callback_info info) { return finish(env, unpublished(env, info)); }

}  // namespace packspan::binding
