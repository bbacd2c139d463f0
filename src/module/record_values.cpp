#include "module/record_values.h"

#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "module/values.h"

namespace packspan::binding {

namespace {

template <class Element, class Convert>
Result<napi_value> arrayValue(napi_env env, const std::vector<Element>& elements, const Convert& convert) {
  if (elements.size() > std::numeric_limits<std::uint32_t>::max()) return invalidArg("Failed to create napi Array");
  const auto length = static_cast<std::uint32_t>(elements.size());
  PACKSPAN_TRY_ASSIGN(napi_value array, newArray(env, length));
  for (std::uint32_t i = 0; i < length; ++i) {
    PACKSPAN_TRY_ASSIGN(napi_value element, convert(elements[i]));
    PACKSPAN_TRY(setElement(env, array, i, element));
  }
  return array;
}

// Keys from the document become own properties, in the map's order.
template <class Value, class Convert>
Result<napi_value> keyedValue(napi_env env, const package::OrderedMap<Value>& map, const Convert& convert) {
  PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env));
  for (const auto& [key, value] : map.entries()) {
    PACKSPAN_TRY_ASSIGN(napi_value converted, convert(value));
    PACKSPAN_TRY(defineOwn(env, object, key, converted));
  }
  return object;
}

}  // namespace

Result<napi_value> fieldValue(napi_env env, const package::FieldValue& value) {
  struct Visitor {
    napi_env env;
    Result<napi_value> operator()(std::monostate) const { return toNull(env); }
    Result<napi_value> operator()(const std::string& text) const { return toText(env, text); }
    Result<napi_value> operator()(std::uint32_t number) const { return toU32(env, number); }
    Result<napi_value> operator()(bool flag) const { return toBool(env, flag); }
    Result<napi_value> operator()(const std::vector<std::string>& list) const {
      return arrayValue(env, list, [this](const std::string& text) { return toText(env, text); });
    }
    Result<napi_value> operator()(const package::StringMap& map) const { return stringMapValue(env, map); }
    Result<napi_value> operator()(const std::unique_ptr<package::Record>& record) const {
      return recordValue(env, *record);
    }
    Result<napi_value> operator()(const package::RecordList& list) const { return recordListValue(env, list); }
  };
  return std::visit(Visitor{env}, value);
}

Result<napi_value> recordValue(napi_env env, const package::Record& record) {
  PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env));
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    const package::FieldValue& field = record.fields[i];
    if (std::holds_alternative<std::monostate>(field)) continue;
    PACKSPAN_TRY_ASSIGN(napi_value value, fieldValue(env, field));
    PACKSPAN_TRY(setNamed(env, object, record.schema->fields[i].property, value));
  }
  return object;
}

Result<napi_value> recordListValue(napi_env env, const package::RecordList& list) {
  return arrayValue(env, list, [env](const package::Record& record) { return recordValue(env, record); });
}

Result<napi_value> stringMapValue(napi_env env, const package::StringMap& map) {
  return keyedValue(env, map, [env](const std::string& text) { return toText(env, text); });
}

Result<napi_value> versionMapValue(napi_env env, const package::VersionMap& versions) {
  return keyedValue(env, versions, [env](const package::Record& version) { return recordValue(env, version); });
}

}  // namespace packspan::binding
