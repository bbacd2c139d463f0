#include "module/binding/exports.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "json/simd/kernels.h"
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

// The variable that forces one instruction set on the readers, for
// benchmarks and tests; read once, as the first environment registers.
constexpr char kKernelsVariable[] = "PACKSPAN_KERNELS";

// The value as it may be shown: control characters and bytes beyond ASCII
// as \xNN.
std::string shown(std::string_view value) {
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Applies PACKSPAN_KERNELS when it is set and not empty.
Done chooseForcedKernels() {
  const char* forced = std::getenv(kKernelsVariable);
  if (forced == nullptr || *forced == '\0') return {};
  const json::simd::Kernels* kernels = json::simd::supportedKernelsNamed(forced);
  if (kernels != nullptr && json::simd::chooseKernels(*kernels)) return {};
  std::string message = std::string(kKernelsVariable) + " is \"" + shown(forced) + "\", ";
  message += kernels == nullptr ? "which is not an instruction set that this processor runs"
                                : "but the readers already use " + std::string(json::simd::activeKernels().name);
  message += "; this processor runs:";
  for (const json::simd::Kernels* supported : json::simd::supportedKernels()) {
    message += ' ';
    message += supported->name;
  }
  return ModuleError{napi_invalid_arg, std::move(message)};
}

}  // namespace

napi_value registerExports(napi_env env, napi_value exports, std::span<const ExportRow> rows) {
  Done kernels = chooseForcedKernels();
  if (!kernels.ok()) {
    throwModuleError(env, kernels.error());
    return nullptr;
  }
  for (const ExportRow& row : rows) {
    Done done = defineExport(env, exports, row);
    if (!done.ok()) throwModuleError(env, done.error());
  }
  return exports;
}

}  // namespace packspan::binding
