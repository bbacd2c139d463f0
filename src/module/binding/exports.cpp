#include "module/binding/exports.h"

#include <string>

#include "module/binding/enums.h"
#include "module/binding/messages.h"
#include "module/binding/report.h"

namespace packspan::binding {

Result<napi_value> defineFunction(napi_env env, const ExportRow& row) {
  napi_value fn;
  napi_status status = napi_create_function(env, row.name, NAPI_AUTO_LENGTH, row.callback, nullptr, &fn);
  if (status != napi_ok) return ModuleError{status, messages::kRegisterFunction.with(row.stepName)};
  return fn;
}

Result<napi_value> defineEnum(napi_env env, const ExportRow& row) { return enumObject(env, row.name, row.members); }

Result<napi_value> defineClassRow(napi_env env, const ExportRow& row) { return row.defineClass(env); }

namespace {

Done defineExport(napi_env env, napi_value exports, const ExportRow& row) {
  PACKSPAN_TRY_ASSIGN(napi_value value, row.define(env, row));
  // An own data property, which a setter of the same name on
  // Object.prototype cannot intercept.
  const napi_property_descriptor property = {
      row.name, nullptr, nullptr, nullptr, nullptr, value, napi_default_jsproperty, nullptr};
  napi_status status = napi_define_properties(env, exports, 1, &property);
  if (status != napi_ok) {
    std::string message =
        row.setFailure.empty() ? messages::kRegisterExport.with(row.name) : std::string(row.setFailure);
    return ModuleError{status, std::move(message)};
  }
  return {};
}

}  // namespace

napi_value registerExports(napi_env env, napi_value exports, std::span<const ExportRow> rows) {
  for (const ExportRow& row : rows) {
    Done done = defineExport(env, exports, row);
    if (!done.ok()) throwModuleError(env, done.error());
  }
  return exports;
}

}  // namespace packspan::binding
