#include "module/record_values.h"

#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <span>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "module/messages.h"
#include "module/values.h"
#include "package/hash.h"

namespace packspan::binding {

namespace {

// Building the values of one call. Most of the cost is in the host: a
// property name is created once per call and reused for every record, a
// record's properties are defined with one host call, and ASCII text (most
// of a package document) skips the host's UTF-8 decoder (values.h). Version
// manifests are converted one by one as they are read, so only one is held
// in C++.
class Converter {
 public:
  explicit Converter(napi_env env) : env_(env) {}

  Result<napi_value> record(const package::Record& record) {
    PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env_));
    Fields& fields = fieldsOf(*record.schema);
    std::array<napi_property_descriptor, package::kMaxRecordFields> properties{};
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      const package::FieldValue& field = record.fields[i];
      if (std::holds_alternative<std::monostate>(field)) continue;
      if (count == 0) first = i;
      napi_value& name = fields.keys[i];
      if (name == nullptr) {
        PACKSPAN_TRY_ASSIGN(name, propertyKey(record.schema->fields[i].property));
      }
      napi_value converted;
      if (const std::string* s = std::get_if<std::string>(&field)) {
        PACKSPAN_TRY_ASSIGN(converted, lastOrNew(fields.last[i], *s));
      } else {
        PACKSPAN_TRY_ASSIGN(converted, value(field));
      }
      properties[count++] = {nullptr, name, nullptr, nullptr, nullptr, converted, napi_default_jsproperty, nullptr};
    }
    if (count == 0) return object;
    return defineAll(object, properties.data(), count, record.schema->fields[first].property);
  }

  Result<napi_value> value(const package::FieldValue& field) {
    struct Visitor {
      Converter& c;
      Result<napi_value> operator()(std::monostate) const { return toNull(c.env_); }
      Result<napi_value> operator()(const std::string& s) const { return c.text(s); }
      Result<napi_value> operator()(std::uint32_t number) const { return toU32(c.env_, number); }
      Result<napi_value> operator()(bool flag) const { return toBool(c.env_, flag); }
      Result<napi_value> operator()(const std::vector<std::string>& list) const {
        return c.array(std::span(list), [this](const std::string& s) { return c.text(s); });
      }
      // The maps inside records (scripts) repeat their keys from record to record.
      Result<napi_value> operator()(const package::StringMap& map) const { return c.stringMap(map, KeyUse::Repeated); }
      Result<napi_value> operator()(const std::unique_ptr<package::Record>& r) const { return c.record(*r); }
      Result<napi_value> operator()(const package::RecordList& list) const { return c.recordList(list); }
    };
    return std::visit(Visitor{*this}, field);
  }

  Result<napi_value> recordList(const package::RecordList& list) {
    return array(std::span(list), [this](const package::Record& r) { return record(r); });
  }

  // Keys repeated across the maps of one call are created once.
  enum class KeyUse : std::uint8_t { Once, Repeated };

  Result<napi_value> stringMap(const package::StringMap& map, KeyUse use = KeyUse::Once) {
    return keyed(map, use, [this](const std::string& s) { return text(s); });
  }

  Result<napi_value> versions(std::string_view document) {
    package::OrderedMap<napi_value> objects;
    std::optional<ModuleError> failed;
    const std::optional<package::ManifestFailure> unreadable =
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
    if (unreadable) {
      // The message counts in the manifest, the place in the document.
      ModuleError failure = jsonFailure(unreadable->error, unreadable->manifest);
      if (failure.place) {
        const auto manifestAt = static_cast<std::uint64_t>(unreadable->manifest.data() - document.data());
        failure.place = json::placeOf(manifestAt + failure.place->offset, document);
      }
      failure.version = unreadable->version;
      return failure;
    }
    return keyed(objects, KeyUse::Once, [](napi_value object) { return Result<napi_value>(object); });
  }

  // The time map of a summary and its version keys. Most keys of `time`
  // are version strings, in the order of `versions`: a version key equal to
  // a time key (the entry after the last one matched, else any) is given the
  // string already made for that key, which the host has made internal.
  Result<MetaInfoTexts> metaInfoTexts(const package::TextMap* time, std::span<const std::string_view> versionKeys) {
    MetaInfoTexts out;
    std::vector<napi_value> timeKeys;
    if (time != nullptr) {
      timeKeys.reserve(time->size());
      PACKSPAN_TRY_ASSIGN(out.time, keyed(*time, KeyUse::Once, [this](std::string_view s) { return text(s); }, &timeKeys));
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
    PACKSPAN_TRY_ASSIGN(out.versionKeys, array(versionKeys, [&](std::string_view key) -> Result<napi_value> {
                          if (napi_value same = timeKey(key)) return same;
                          return text(key);
                        }));
    return out;
  }

 private:
  Result<napi_value> text(std::string_view s) { return toText(env_, s); }

  Result<napi_value> propertyKey(std::string_view name) { return toKey(env_, name); }

  // A record kind's property names, created on first use in this call, and
  // the string each field held last.
  struct LastText {
    std::string text;
    napi_value value = nullptr;
  };
  struct Fields {
    const package::RecordSchema* schema = nullptr;
    std::array<napi_value, package::kMaxRecordFields> keys{};
    std::array<LastText, package::kMaxRecordFields> last{};
  };

  Fields& fieldsOf(const package::RecordSchema& schema) {
    for (Fields& f : fields_) {
      if (f.schema == &schema) return f;
    }
    Fields& added = fields_.emplace_back();
    added.schema = &schema;
    return added;
  }

  // Consecutive manifests mostly repeat a package's name, description and
  // people: a field's text equal to the one it held in the previous record
  // reuses that string.
  Result<napi_value> lastOrNew(LastText& last, std::string_view s) {
    if (last.value != nullptr && last.text == s) return last.value;
    PACKSPAN_TRY_ASSIGN(napi_value created, text(s));
    last.text.assign(s);
    last.value = created;
    return created;
  }

  // The host makes a key string internal (hashed, shared) when it first
  // serves as a key; reusing the same string skips that step.
  Result<napi_value> repeatedKey(std::string_view name) {
    const std::uint32_t at = repeatedKeys_.find(name);
    if (at != package::StringIndex::kAbsent) return repeatedKeyValues_[at];
    PACKSPAN_TRY_ASSIGN(napi_value key, propertyKey(name));
    // The index holds views: they point at a copy of the name, since the
    // record that holds `name` is reused for the next manifest.
    bool inserted = false;
    repeatedKeys_.insert(repeatedKeyTexts_.emplace_back(name), inserted);
    repeatedKeyValues_.push_back(key);
    return key;
  }

  template <class Element, class Convert>
  Result<napi_value> array(std::span<const Element> elements, const Convert& convert) {
    if (elements.size() > std::numeric_limits<std::uint32_t>::max()) return invalidArg(messages::kCreateArray);
    return arrayOf(env_, elementKeys_, static_cast<std::uint32_t>(elements.size()),
                   [&](std::uint32_t i) { return convert(elements[i]); });
  }

  // Keys from the document become own properties, in the map's order,
  // defined with one host call. `keys`, if given, receives the key strings.
  template <class Value, class Key, class Convert>
  Result<napi_value> keyed(const package::OrderedMap<Value, Key>& map, KeyUse use, const Convert& convert,
                           std::vector<napi_value>* keys = nullptr) {
    PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env_));
    if (map.empty()) return object;
    if (map.size() >= kHashLayoutFrom) PACKSPAN_TRY(useHashLayout(object));
    std::vector<napi_property_descriptor> properties;
    properties.reserve(map.size());
    for (const auto& [name, value] : map.entries()) {
      PACKSPAN_TRY_ASSIGN(napi_value key, use == KeyUse::Once ? propertyKey(name) : repeatedKey(name));
      PACKSPAN_TRY_ASSIGN(napi_value converted, convert(value));
      properties.push_back({nullptr, key, nullptr, nullptr, nullptr, converted, napi_default_jsproperty, nullptr});
      if (keys != nullptr) keys->push_back(key);
    }
    return defineAll(object, properties.data(), properties.size(), map.entries().front().first);
  }

  // V8 keeps an object that gains its properties one by one in its fast
  // layout, copied for every new key, up to about a thousand keys: a map of
  // thousands of versions built that way takes time quadratic in their
  // number. An object that loses a property other than its last one moves
  // to a hash-table layout, where a new key is cheap. So a large map's
  // object is given two placeholder properties and loses them again before
  // its keys are defined; nothing of this is visible to JavaScript.
  static constexpr std::size_t kHashLayoutFrom = 32;

  Done useHashLayout(napi_value object) {
    constexpr const char* kFailure = messages::kCreateObject;
    napi_value placeholder[2];
    PACKSPAN_TRY(check(napi_create_string_latin1(env_, "a", 1, &placeholder[0]), kFailure));
    PACKSPAN_TRY(check(napi_create_string_latin1(env_, "b", 1, &placeholder[1]), kFailure));
    const napi_property_descriptor properties[2] = {
        {nullptr, placeholder[0], nullptr, nullptr, nullptr, placeholder[0], napi_default_jsproperty, nullptr},
        {nullptr, placeholder[1], nullptr, nullptr, nullptr, placeholder[1], napi_default_jsproperty, nullptr},
    };
    PACKSPAN_TRY(check(napi_define_properties(env_, object, 2, properties), kFailure));
    for (napi_value key : placeholder) {
      bool deleted = false;
      PACKSPAN_TRY(check(napi_delete_property(env_, object, key, &deleted), kFailure));
      if (!deleted) return ModuleError{napi_generic_failure, kFailure};
    }
    return {};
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
  std::deque<Fields> fields_;  // one per record kind met; stays in place while nested kinds are added
  std::deque<std::string> repeatedKeyTexts_;  // stays in place as it grows
  package::StringIndex repeatedKeys_;          // views of repeatedKeyTexts_
  std::vector<napi_value> repeatedKeyValues_;
  ElementKeys elementKeys_;
};

}  // namespace

Result<napi_value> fieldValue(napi_env env, const package::FieldValue& value) { return Converter(env).value(value); }

Result<napi_value> recordValue(napi_env env, const package::Record& record) { return Converter(env).record(record); }

Result<napi_value> recordListValue(napi_env env, const package::RecordList& list) {
  return Converter(env).recordList(list);
}

Result<napi_value> stringMapValue(napi_env env, const package::StringMap& map) { return Converter(env).stringMap(map); }

Result<napi_value> versionsValue(napi_env env, std::string_view document) { return Converter(env).versions(document); }

Result<MetaInfoTexts> metaInfoTextsValue(napi_env env, const package::TextMap* time,
                                         std::span<const std::string_view> versionKeys) {
  return Converter(env).metaInfoTexts(time, versionKeys);
}

}  // namespace packspan::binding
