#include "module/report.h"

#include <string>

namespace packspan::binding {

namespace {

[[noreturn]] void fatal(const char* step) {
  napi_fatal_error("packspan throwModuleError", NAPI_AUTO_LENGTH, step, NAPI_AUTO_LENGTH);
}

bool exceptionPending(napi_env env) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok) fatal("cannot tell whether an exception is pending");
  return pending;
}

// The place of a JSON error as own data properties of the new Error:
// `offset`, `line` and `column`, and `version` for a manifest's error.
// Defined, not assigned, so that a setter on Object.prototype never runs.
bool addErrorPlace(napi_env env, napi_value errorValue, const ModuleError& error) {
  if (!error.place) return true;
  napi_value offset = nullptr, line = nullptr, column = nullptr, version = nullptr;
  if (napi_create_double(env, static_cast<double>(error.place->offset), &offset) != napi_ok ||
      napi_create_double(env, static_cast<double>(error.place->line), &line) != napi_ok ||
      napi_create_double(env, static_cast<double>(error.place->column), &column) != napi_ok) {
    return false;
  }
  if (error.version &&
      napi_create_string_utf8(env, error.version->data(), error.version->size(), &version) != napi_ok) {
    return false;
  }
  const napi_property_attributes attributes = napi_default_jsproperty;
  const napi_property_descriptor properties[] = {
      {"offset", nullptr, nullptr, nullptr, nullptr, offset, attributes, nullptr},
      {"line", nullptr, nullptr, nullptr, nullptr, line, attributes, nullptr},
      {"column", nullptr, nullptr, nullptr, nullptr, column, attributes, nullptr},
      {"version", nullptr, nullptr, nullptr, nullptr, version, attributes, nullptr},
  };
  return napi_define_properties(env, errorValue, error.version ? 4 : 3, properties) == napi_ok;
}

// Builds and throws the Error; false if a host step failed.
bool throwNewError(napi_env env, const ModuleError& error) {
  std::string_view code = statusText(error.status);
  napi_value codeValue = nullptr;
  napi_value messageValue = nullptr;
  napi_value errorValue = nullptr;
  return napi_create_string_utf8(env, code.data(), code.size(), &codeValue) == napi_ok &&
         napi_create_string_utf8(env, error.message.data(), error.message.size(), &messageValue) == napi_ok &&
         napi_create_error(env, codeValue, messageValue, &errorValue) == napi_ok &&
         addErrorPlace(env, errorValue, error) && napi_throw(env, errorValue) == napi_ok;
}

}  // namespace

void throwModuleError(napi_env env, const ModuleError& error) {
  if (error.status == napi_pending_exception) return;
  if (exceptionPending(env)) {
    napi_value pending = nullptr;
    if (napi_get_and_clear_last_exception(env, &pending) != napi_ok) fatal("cannot take the pending exception");
    if (napi_throw(env, pending) != napi_ok) fatal("cannot throw the pending exception again");
    return;
  }
  if (throwNewError(env, error)) return;
  // Building the Error failed part way. If that left an exception pending,
  // it reaches the caller; otherwise fall back on the host's C-string throw.
  if (exceptionPending(env)) return;
  std::string code(statusText(error.status));
  if (napi_throw_error(env, code.c_str(), error.message.c_str()) != napi_ok) fatal("cannot throw an error");
}

}  // namespace packspan::binding
