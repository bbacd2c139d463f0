// The field getters and version queries of `Package`. Each reaches its
// instance first, reads the one member it needs from the stored text and
// builds a new value.
#include <optional>
#include <string>
#include <string_view>

#include "json/validated.h"
#include "module/binding/json_text.h"
#include "module/binding/report.h"
#include "module/binding/values.h"
#include "module/main/package_class.h"
#include "module/main/package_members.h"
#include "module/main/record_values.h"
#include "package/fields.h"
#include "package/record_text.h"

namespace packspan::binding {

namespace {

// Gives the text alone, for callers that need nothing else of the document. The versions getter
// calls receiverOf itself because it also needs placeInInput.
Result<json::ValidText> documentOf(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, receiverOf(env, info));
  return document->text();
}

Result<napi_value> stringGetter(napi_env env, napi_callback_info info, std::string_view key) {
  PACKSPAN_TRY_ASSIGN(json::ValidText document, documentOf(env, info));
  std::string scratch;
  // The view that comes back may rest on `scratch`, which therefore has to live until toText has
  // run.
  const std::optional<std::string_view> text = package::stringField(document, key, scratch);
  // This tests whether there is a text, not its length: an empty string stays an empty string and
  // does not become null.
  return text ? toText(env, *text) : toNull(env);
}

// A member's raw value, or nothing when it is absent or `null`.
std::optional<json::ValidText> presentField(json::ValidText document, std::string_view key) {
  std::optional<json::ValidText> raw = json::fieldOnward(document, key);
  // Folding JSON `null` into absence here leaves callers one test to make, and keeps a `null` from
  // reaching the text writers.
  if (raw && json::kindOf(*raw) == json::ValueKind::Null) return std::nullopt;
  return raw;
}

// Every object and array result is built by JSON.parse from the text of the
// record writers; where that cannot be, by Node-API calls from the records.

Result<napi_value> stringMapGetter(napi_env env, napi_callback_info info, std::string_view key) {
  PACKSPAN_TRY_ASSIGN(json::ValidText document, documentOf(env, info));
  const std::optional<json::ValidText> raw = presentField(document, key);
  if (!raw) return toNull(env);
  ResultText result(env);
  package::TextOut& text = result.out();
  package::writeStringMapText(*raw, text);
  // The check looks at the finished text, so the writing comes first. When the answer is no, that
  // text is dropped and the field is read a second time, into records.
  if (canParseJsonText(env, text.view())) return parseJsonText(env, text);
  // The dereference rests on the test of `raw` above: stringMapField and presentField have to
  // agree on what counts as absent, or an empty result would be read here.
  return stringMapValue(env, *package::stringMapField(document, key));
}

Result<napi_value> maintainers(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(json::ValidText document, documentOf(env, info));
  const std::optional<json::ValidText> raw = presentField(document, "maintainers");
  if (!raw) return toNull(env);
  ResultText result(env);
  package::TextOut& text = result.out();
  package::writeMaintainersText(*raw, text);
  if (canParseJsonText(env, text.view())) return parseJsonText(env, text);
  // Takes the same care as the string maps: maintainersField is dereferenced only because `raw`
  // was found present.
  return recordListValue(env, *package::maintainersField(document));
}

Result<napi_value> repository(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(json::ValidText document, documentOf(env, info));
  const std::optional<json::ValidText> raw = json::lookupField(document, "repository");
  // An absent member counts as `null`, so both skip the text writer and are left to fieldValue.
  const json::ValueKind kind = raw ? json::kindOf(*raw) : json::ValueKind::Null;
  // Only these two kinds go through JSON text. With `"repository": "a/b"` the kind is a string,
  // nothing is written, and fieldValue converts what repositoryField reads.
  if (kind == json::ValueKind::Object || kind == json::ValueKind::Array) {
    ResultText result(env);
    package::TextOut& text = result.out();
    // A refusal by the writer is the final answer here, null, with no second try through the
    // records. In the versions getter a refusal leads on to the record reader instead.
    if (!package::writeRecordText(*raw, package::kRepository, text)) return toNull(env);
    if (canParseJsonText(env, text.view())) return parseJsonText(env, text);
  }
  return fieldValue(env, package::repositoryField(document));
}

// A manifest that does not read is read again by the record reader for its
// error, placed in the document text, then in the input.
Result<napi_value> versions(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, receiverOf(env, info));
  ResultText result(env);
  package::TextOut& text = result.out();
  // The order matters: the text is looked at only once the writer has succeeded, so a partly
  // written one is never parsed.
  if (package::writeVersionsText(document->text(), text) && canParseJsonText(env, text.view())) {
    return parseJsonText(env, text);
  }
  // Reached for two reasons, so it may well succeed: either a manifest did not read, or the text
  // was complete but could not go through JSON.parse.
  Result<napi_value> value = versionsValue(env, document->text());
  // The offset counts within the stored text, while the caller knows only the input, so it is
  // translated. An error without a place passes unchanged.
  if (!value.ok() && value.error().place) value.error().place = document->placeInInput(value.error().place->offset);
  return value;
}

Result<napi_value> latestVersion(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(json::ValidText document, documentOf(env, info));
  ResultText result(env);
  package::TextOut& text = result.out();
  // False ends in null, not in an error, and the records are not consulted.
  if (!package::writeLatestVersionText(document, text)) return toNull(env);
  if (canParseJsonText(env, text.view())) return parseJsonText(env, text);
  // This second reading decides anew whether there is a version, so its empty result is turned
  // into null as well.
  const std::optional<package::Record> version = package::readLatestVersion(document);
  return version ? recordValue(env, *version) : toNull(env);
}

}  // namespace

napi_value packageName(napi_env env, napi_callback_info info) { return finish(env, stringGetter(env, info, "name")); }

napi_value packageDescription(napi_env env, napi_callback_info info) {
  return finish(env, stringGetter(env, info, "description"));
}

napi_value packageReadme(napi_env env, napi_callback_info info) {
  return finish(env, stringGetter(env, info, "readme"));
}

napi_value packageDistTags(napi_env env, napi_callback_info info) {
  // The document spells the key with a hyphen, while the property on the class is `distTags`.
  return finish(env, stringMapGetter(env, info, "dist-tags"));
}

// Nothing is kept between calls: two reads of the property give two separate objects, and changing
// one does not show in the next.
napi_value packageTime(napi_env env, napi_callback_info info) {
  return finish(env, stringMapGetter(env, info, "time"));
}

napi_value packageMaintainers(napi_env env, napi_callback_info info) { return finish(env, maintainers(env, info)); }

napi_value packageRepository(napi_env env, napi_callback_info info) { return finish(env, repository(env, info)); }

napi_value packageVersions(napi_env env, napi_callback_info info) { return finish(env, versions(env, info)); }

// Registered as a method, not a getter, though it takes no arguments: receiverOf asks for none.
napi_value packageGetLatestVersion(napi_env env, napi_callback_info info) {
  return finish(env, latestVersion(env, info));
}

}  // namespace packspan::binding
