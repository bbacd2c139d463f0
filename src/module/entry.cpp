// The module entry: fills the exports object from one table, in order.
#include <node_api.h>

#include <span>
#include <string>
#include <string_view>

#include "module/edit_positions.h"
#include "module/enums.h"
#include "module/lookup.h"
#include "module/package_class.h"
#include "module/report.h"
#include "module/result.h"

namespace packspan::binding {

namespace {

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

Result<napi_value> defineFunction(napi_env env, const ExportRow& row) {
  napi_value fn;
  napi_status status = napi_create_function(env, row.name, NAPI_AUTO_LENGTH, row.callback, nullptr, &fn);
  if (status != napi_ok) return ModuleError{status, "Failed to register function `" + std::string(row.stepName) + "`"};
  return fn;
}

Result<napi_value> defineEnum(napi_env env, const ExportRow& row) { return enumObject(env, row.name, row.members); }

Result<napi_value> defineClassRow(napi_env env, const ExportRow& row) { return row.defineClass(env); }

constexpr ExportRow function(const char* name, std::string_view stepName, napi_callback callback) {
  return {.name = name, .define = defineFunction, .callback = callback, .stepName = stepName};
}

constexpr ExportRow enumeration(const char* name, std::span<const std::string_view> members) {
  return {.name = name, .define = defineEnum, .members = members};
}

// A class row: `define` gives the constructor; a failure to set it on the
// exports object reports `setFailure`.
constexpr ExportRow classExport(const char* name, Result<napi_value> (*define)(napi_env),
                                std::string_view setFailure) {
  return {.name = name, .define = defineClassRow, .defineClass = define, .setFailure = setFailure};
}

// The exports, in the order in which they appear on the exports object.
const ExportRow kExports[] = {
    function("getIn", "get_in", getIn),
    function("hasIn", "has_in", hasIn),
    enumeration("SetPropertyKind", kSetPropertyKindMembers),
    enumeration("DeletePropertyKind", kDeletePropertyKindMembers),
    function("detectSetPropertyPosition", "detect_set_property_position", detectSetPropertyPosition),
    function("detectDeletePropertyPosition", "detect_delete_property_position", detectDeletePropertyPosition),
    classExport("Package", definePackageClass, "Failed to register class `Package`"),
};

Done defineExport(napi_env env, napi_value exports, const ExportRow& row) {
  PACKSPAN_TRY_ASSIGN(napi_value value, row.define(env, row));
  // An own data property, which a setter of the same name on
  // Object.prototype cannot intercept.
  const napi_property_descriptor property = {row.name, nullptr, nullptr, nullptr, nullptr, value,
                                             napi_default_jsproperty, nullptr};
  napi_status status = napi_define_properties(env, exports, 1, &property);
  if (status != napi_ok) {
    std::string message = row.setFailure.empty() ? "Failed to register export `" + std::string(row.name) + "`"
                                                 : std::string(row.setFailure);
    return ModuleError{status, std::move(message)};
  }
  return {};
}

}  // namespace

// A failing step is thrown (the first failure stays pending) and the next
// step still runs.
napi_value registerExports(napi_env env, napi_value exports) {
  for (const ExportRow& row : kExports) {
    Done done = defineExport(env, exports, row);
    if (!done.ok()) throwModuleError(env, done.error());
  }
  return exports;
}

}  // namespace packspan::binding

// Written by hand: the host's module macro would export a second symbol.
extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env,
                                                                                    napi_value exports) {
  return packspan::binding::registerExports(env, exports);
}
