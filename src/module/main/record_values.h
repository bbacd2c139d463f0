// Records read from package documents, as new plain JavaScript values.
// Fixed field names are set as properties; keys that come from a document
// (version strings, the keys of string maps) are defined as own data
// properties, so `__proto__` or `constructor` is a key like any other and
// every result keeps Object.prototype as its prototype.
#pragma once

#include <node_api.h>

#include <span>
#include <string_view>

#include "module/binding/result.h"
#include "package/fields.h"
#include "package/meta_info.h"
#include "package/records.h"

namespace packspan::binding {

// An object with the record's fields in declaration order; a field holding
// nothing sets no property.
Result<napi_value> recordValue(napi_env env, const package::Record& record);

// A field's value; nothing becomes `null`.
Result<napi_value> fieldValue(napi_env env, const package::FieldValue& value);

// An array of record objects, in order.
Result<napi_value> recordListValue(napi_env env, const package::RecordList& list);

// An object with one string property per entry, in the map's order.
Result<napi_value> stringMapValue(napi_env env, const package::StringMap& map);

// The `versions` of a validated document: one Version object per version
// string, in document order, a later manifest under the same key replacing
// the earlier one. Each manifest is converted as soon as it is read; one that
// does not read fails the whole call with its error, positioned within that
// manifest.
Result<napi_value> versionsValue(napi_env env, json::ValidText document);

// The `time` object of getMetaInfo() (nullptr when `time` is null: there
// are no entries) and its `versionKeys` array, in order. A version key with
// the same text as a time key, as most are, is the same string in both.
struct MetaInfoTexts {
  napi_value time = nullptr;
  napi_value versionKeys = nullptr;
};
Result<MetaInfoTexts> metaInfoTextsValue(napi_env env, const package::TextMap* time,
                                         std::span<const std::string_view> versionKeys);

}  // namespace packspan::binding
