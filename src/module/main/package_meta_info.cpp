// getMetaInfo() and isUnpublished of `Package`.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "json/scanner.h"
#include "module/binding/json_text.h"
#include "module/binding/messages.h"
#include "module/binding/report.h"
#include "module/binding/values.h"
#include "module/main/package_class.h"
#include "module/main/package_members.h"
#include "module/main/record_values.h"
#include "package/meta_info.h"
#include "package/record_text.h"

namespace packspan::binding {

namespace {

// The result object: name, description, readme, repository, maintainers,
// distTags and time where the document has them, then isUnpublished and
// versionKeys always; defined with one Node-API call, in that order.
Result<napi_value> metaInfoValue(napi_env env, const package::MetaInfoRaw& meta) {
  std::array<napi_property_descriptor, 9> properties{};
  std::size_t count = 0;
  const auto add = [&](const char* name, napi_value value) {
    properties[count++] = {name, nullptr, nullptr, nullptr, nullptr, value, napi_default_jsproperty, nullptr};
  };
  const std::pair<const char*, const package::FieldValue*> fields[] = {
      {"name", &meta.name},
      {"description", &meta.description},
      {"readme", &meta.readme},
      {"repository", &meta.repository},
      {"maintainers", &meta.maintainers},
      {"distTags", &meta.distTags},
  };
  for (const auto& [name, field] : fields) {
    if (std::holds_alternative<std::monostate>(*field)) continue;
    PACKSPAN_TRY_ASSIGN(napi_value value, fieldValue(env, *field));
    add(name, value);
  }
  const package::TextMap* time = meta.time.entries ? &*meta.time.entries : nullptr;
  PACKSPAN_TRY_ASSIGN(MetaInfoTexts texts, metaInfoTextsValue(env, time, meta.versionKeys));
  if (texts.time != nullptr) add("time", texts.time);
  PACKSPAN_TRY_ASSIGN(napi_value unpublished, toBool(env, meta.time.unpublished));
  add("isUnpublished", unpublished);
  add("versionKeys", texts.versionKeys);
  PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env));
  const napi_status status = napi_define_properties(env, object, count, properties.data());
  if (status != napi_ok) return fieldError(status, properties[0].utf8name);
  return object;
}

// Sets the readme of the summary in place of the one JSON.parse left, from
// the string as the document writes it: the property keeps its place.
Done defineReadme(napi_env env, napi_value object, std::string_view raw) {
  json::Scanner s(raw);
  std::string scratch;
  std::string_view content;
  if (!s.readString(content, scratch)) return invalidArg(messages::kParseText);
  PACKSPAN_TRY_ASSIGN(napi_value value, toText(env, content));
  const napi_property_descriptor property = {
      "readme", nullptr, nullptr, nullptr, nullptr, value, napi_default_jsproperty, nullptr};
  const napi_status status = napi_define_properties(env, object, 1, &property);
  if (status != napi_ok) return fieldError(status, "readme");
  return {};
}

// Arguments are ignored. A failure is positioned in the document text.
Result<napi_value> metaInfo(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, receiverOf(env, info));
  ResultText result(env);
  package::TextOut& text = result.out();
  std::string_view readme;
  if (package::writeMetaInfoText(document->text(), text, readme) && canParseJsonText(env, text.view())) {
    PACKSPAN_TRY_ASSIGN(napi_value object, parseJsonText(env, text));
    if (!readme.empty()) PACKSPAN_TRY(defineReadme(env, object, readme));
    return object;
  }
  // The array form, a failure's error, or no JSON.parse: the record reader.
  package::MetaInfoRaw meta;
  if (const json::Status read = package::readMetaInfo(document->text(), meta); !read.ok()) {
    ModuleError failure = jsonFailure(read.error(), document->text());
    if (failure.place) failure.place = document->placeInInput(read.error().offset);
    return failure;
  }
  return metaInfoValue(env, meta);
}

Result<napi_value> unpublished(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, receiverOf(env, info));
  return toBool(env, package::isUnpublished(document->text()));
}

}  // namespace

napi_value packageGetMetaInfo(napi_env env, napi_callback_info info) { return finish(env, metaInfo(env, info)); }

napi_value packageIsUnpublished(napi_env env, napi_callback_info info) { return finish(env, unpublished(env, info)); }

}  // namespace packspan::binding
