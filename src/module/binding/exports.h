// An addon's exports object, filled from a table of rows, in order. Both
// addons register through here.
#pragma once

#include <node_api.h>

#include <span>
#include <string_view>

#include "module/binding/result.h"

namespace packspan::binding {

struct ExportRow;
using DefineStep = Result<napi_value> (*)(napi_env env, const ExportRow& row);

// One export. `define` builds the value; it is then set on the exports object
// under `name`.
struct ExportRow {
  const char* name = nullptr;
  DefineStep define = nullptr;
  napi_callback callback = nullptr;                       // functions
  std::string_view stepName = {};                         // functions: the name in the failure message
  std::span<const std::string_view> members = {};         // enumerations
  Result<napi_value> (*defineClass)(napi_env) = nullptr;  // classes
  std::string_view setFailure = {};                       // classes: message when setting on exports fails
};

// The define steps of the three kinds of row.
Result<napi_value> defineFunction(napi_env env, const ExportRow& row);
Result<napi_value> defineEnum(napi_env env, const ExportRow& row);
Result<napi_value> defineClassRow(napi_env env, const ExportRow& row);

// A function, named `stepName` in the message when it cannot be made.
constexpr ExportRow function(const char* name, std::string_view stepName, napi_callback callback) {
  return {.name = name, .define = defineFunction, .callback = callback, .stepName = stepName};
}

// A string enumeration (enums.h).
constexpr ExportRow enumeration(const char* name, std::span<const std::string_view> members) {
  return {.name = name, .define = defineEnum, .members = members};
}

// A class row: `define` gives the constructor; a failure to set it on the
// exports object reports `setFailure`.
constexpr ExportRow classExport(const char* name, Result<napi_value> (*define)(napi_env), std::string_view setFailure) {
  return {.name = name, .define = defineClassRow, .defineClass = define, .setFailure = setFailure};
}

// Defines every row's value as an own data property of `exports`, in order.
// A failing row is thrown (the first failure stays pending) and the next row
// still runs. Returns `exports`.
napi_value registerExports(napi_env env, napi_value exports, std::span<const ExportRow> rows);

}  // namespace packspan::binding
