#include "module/main/record_values.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "module/binding/values.h"
#include "module/main/call_caches.h"

namespace packspan::binding {

namespace {

// Builds the values of one call. Most of the cost is in the runtime: a
// property name is created once per call and reused for every record
// (call_caches.h), a record's properties are defined with one call, and
// ASCII text skips the runtime's UTF-8 decoder (values.h). Version manifests
// are converted one by one as they are read, so only one is held in C++.
class RecordConverter {
 public:
  explicit RecordConverter(napi_env env) : env_(env) {}

  // The record's fields in declaration order; a field holding nothing sets
  // no property.
  Result<napi_value> record(const package::Record& record) {
    PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env_));
    const package::RecordSchema& schema = *record.schema;
    FieldNames::Names& names = names_.of(schema);
    LastTexts::Fields& last = lastTexts_.of(schema);
    std::array<napi_property_descriptor, package::kMaxRecordFields> properties{};
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      const package::FieldValue& field = record.fields[i];
      if (std::holds_alternative<std::monostate>(field)) continue;
      if (count == 0) first = i;
      PACKSPAN_TRY_ASSIGN(napi_value name, FieldNames::name(env_, names, schema, i));
      napi_value converted;
      if (const std::string* s = std::get_if<std::string>(&field)) {
        PACKSPAN_TRY_ASSIGN(converted, LastTexts::reuseOrMake(env_, last[i], *s));
      } else {
        PACKSPAN_TRY_ASSIGN(converted, value(field));
      }
      properties[count++] = {nullptr, name, nullptr, nullptr, nullptr, converted, napi_default_jsproperty, nullptr};
    }
    if (count == 0) return object;
    return defineAll(object, properties.data(), count, schema.fields[first].property);
  }

  Result<napi_value> value(const package::FieldValue& field) {
    struct Visitor {
      RecordConverter& c;
      Result<napi_value> operator()(std::monostate) const { return toNull(c.env_); }
      Result<napi_value> operator()(const std::string& s) const { return toText(c.env_, s); }
      Result<napi_value> operator()(std::uint32_t number) const { return toU32(c.env_, number); }
      Result<napi_value> operator()(bool flag) const { return toBool(c.env_, flag); }
      Result<napi_value> operator()(const std::vector<std::string>& list) const {
        return arrayOf(c.env_, c.elementKeys_, list.size(), [&](std::uint32_t i) { return toText(c.env_, list[i]); });
      }
      // The maps inside records (scripts) repeat their keys from record to record.
      Result<napi_value> operator()(const package::StringMap& map) const { return c.stringMap(map, KeyUse::Repeated); }
      Result<napi_value> operator()(const std::unique_ptr<package::Record>& r) const { return c.record(*r); }
      Result<napi_value> operator()(const package::RecordList& list) const { return c.recordList(list); }
    };
    return std::visit(Visitor{*this}, field);
  }

  Result<napi_value> recordList(const package::RecordList& list) {
    return arrayOf(env_, elementKeys_, list.size(), [&](std::uint32_t i) { return record(list[i]); });
  }

  // Keys repeated across the maps of one call are created once.
  enum class KeyUse : std::uint8_t { Once, Repeated };

  Result<napi_value> stringMap(const package::StringMap& map, KeyUse use = KeyUse::Once) {
    return keyed(map, use, [this](const std::string& s) { return toText(env_, s); });
  }

  Result<napi_value> versions(json::ValidText document) {
    package::OrderedMap<napi_value> objects;
    std::optional<ModuleError> failed;
    const package::VersionsRead read =
        package::forEachVersion(document, [&](std::string_view key, const package::Record& version) {
          Result<napi_value> object = record(version);
          if (!object.ok()) {
            failed = std::move(object).error();
            return false;
          }
          objects.insert(key, object.value());
          return true;
        });
    if (failed) return std::move(*failed);
    if (!read.ok()) {
      // The message counts in the manifest, the place in the document.
      const package::ManifestFailure& unreadable = read.error();
      ModuleError failure = jsonFailure(unreadable.error, unreadable.manifest);
      if (failure.place) {
        const auto manifestAt = static_cast<std::uint64_t>(unreadable.manifest.data() - document.data());
        failure.place = json::placeOf(manifestAt + failure.place->offset, document);
      }
      failure.version = unreadable.version;
      return failure;
    }
    return keyed(objects, KeyUse::Once, [](napi_value object) { return Result<napi_value>(object); });
  }

  // The time map of a summary and its version keys. Most keys of `time`
  // are version strings, in the order of `versions`: a version key equal to
  // a time key (the entry after the last one matched, else any) is given the
  // string already made for that key, which the runtime has made internal.
  Result<MetaInfoTexts> metaInfoTexts(const package::TextMap* time, std::span<const std::string_view> versionKeys) {
    MetaInfoTexts out;
    std::vector<napi_value> timeKeys;
    if (time != nullptr) {
      timeKeys.reserve(time->size());
      PACKSPAN_TRY_ASSIGN(out.time,
                          keyed(
                              *time, KeyUse::Once, [this](std::string_view s) { return toText(env_, s); }, &timeKeys));
    }
    std::size_t next = 0;
    const auto timeKey = [&](std::string_view key) -> napi_value {
      if (time == nullptr) return nullptr;
      const auto& entries = time->entries();
      const std::size_t at = next < entries.size() && entries[next].first == key ? next : time->find(key);
      if (at >= entries.size()) return nullptr;
      next = at + 1;
      return timeKeys[at];
    };
    PACKSPAN_TRY_ASSIGN(out.versionKeys,
                        arrayOf(env_, elementKeys_, versionKeys.size(), [&](std::uint32_t i) -> Result<napi_value> {
                          if (napi_value same = timeKey(versionKeys[i])) return same;
                          return toText(env_, versionKeys[i]);
                        }));
    return out;
  }

 private:
  // Keys from the document become own properties, in the map's order,
  // defined with one call. `keys`, if given, receives the key strings.
  template <class Value, class Key, class Convert>
  Result<napi_value> keyed(const package::OrderedMap<Value, Key>& map, KeyUse use, const Convert& convert,
                           std::vector<napi_value>* keys = nullptr) {
    PACKSPAN_TRY_ASSIGN(napi_value object, newObjectFor(env_, map.size()));
    if (map.empty()) return object;
    std::vector<napi_property_descriptor> properties;
    properties.reserve(map.size());
    for (const auto& [name, value] : map.entries()) {
      PACKSPAN_TRY_ASSIGN(napi_value key, use == KeyUse::Once ? toKey(env_, name) : repeatedKeys_.key(env_, name));
      PACKSPAN_TRY_ASSIGN(napi_value converted, convert(value));
      properties.push_back({nullptr, key, nullptr, nullptr, nullptr, converted, napi_default_jsproperty, nullptr});
      if (keys != nullptr) keys->push_back(key);
    }
    return defineAll(object, properties.data(), properties.size(), map.entries().front().first);
  }

  // Own, writable, enumerable, configurable data properties, as JSON.parse
  // makes them; a failure names the first property.
  Result<napi_value> defineAll(napi_value object, const napi_property_descriptor* properties, std::size_t count,
                               std::string_view first) {
    const napi_status status = napi_define_properties(env_, object, count, properties);
    if (status != napi_ok) return fieldError(status, first);
    return object;
  }

  napi_env env_;
  FieldNames names_;
  LastTexts lastTexts_;
  RepeatedKeys repeatedKeys_;
  ElementKeys elementKeys_;
};

}  // namespace

Result<napi_value> fieldValue(napi_env env, const package::FieldValue& value) {
  return RecordConverter(env).value(value);
}

Result<napi_value> recordValue(napi_env env, const package::Record& record) {
  return RecordConverter(env).record(record);
}

Result<napi_value> recordListValue(napi_env env, const package::RecordList& list) {
  return RecordConverter(env).recordList(list);
}

Result<napi_value> stringMapValue(napi_env env, const package::StringMap& map) {
  return RecordConverter(env).stringMap(map);
}

Result<napi_value> versionsValue(napi_env env, json::ValidText document) {
  return RecordConverter(env).versions(document);
}

Result<MetaInfoTexts> metaInfoTextsValue(napi_env env, const package::TextMap* time,
                                         std::span<const std::string_view> versionKeys) {
  return RecordConverter(env).metaInfoTexts(time, versionKeys);
}

}  // namespace packspan::binding
