#include "module/binding/report.h"

#include <string>

#include "module/binding/messages.h"
#include "module/binding/values.h"

namespace packspan::binding {

namespace {

[[noreturn]] void fatal(const char* step) {
  napi_fatal_error(messages::kFatalLocation, NAPI_AUTO_LENGTH, step, NAPI_AUTO_LENGTH);
}

bool exceptionPending(napi_env env) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok) fatal(messages::kFatalPendingUnknown);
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
  // A key too long for a string is left out: it has no more UTF-16 units
  // than bytes, so a byte count within the limit keeps it within.
  const bool withVersion = error.version && error.version->size() <= kMaxStringLength;
  if (withVersion && napi_create_string_utf8(env, error.version->data(), error.version->size(), &version) != napi_ok) {
    return false;
  }
  const napi_property_attributes attributes = napi_default_jsproperty;
  const napi_property_descriptor properties[] = {
      {"offset", nullptr, nullptr, nullptr, nullptr, offset, attributes, nullptr},
      {"line", nullptr, nullptr, nullptr, nullptr, line, attributes, nullptr},
      {"column", nullptr, nullptr, nullptr, nullptr, column, attributes, nullptr},
      {"version", nullptr, nullptr, nullptr, nullptr, version, attributes, nullptr},
  };
  return napi_define_properties(env, errorValue, withVersion ? 4 : 3, properties) == napi_ok;
}

// Whether a throw that failed with `status` was refused because the runtime is
// tearing the environment down: a worker terminated, or process.exit()
// called by JavaScript that this call ran. The runtime then runs no more
// JavaScript and refuses every throw (napi_pending_exception, or
// napi_cannot_run_js for modules of a later Node-API version) although no
// exception is pending. There is nothing to hand over: the runtime is
// unwinding the call, and returning to it is safe.
bool refusedAtTeardown(napi_env env, napi_status status) {
  if (status != napi_pending_exception && status != napi_cannot_run_js) return false;
  return !exceptionPending(env);
}

// Builds and throws the Error; false if a Node-API step failed.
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
    if (napi_get_and_clear_last_exception(env, &pending) != napi_ok) fatal(messages::kFatalTakePending);
    const napi_status thrown = napi_throw(env, pending);
    if (thrown != napi_ok && !refusedAtTeardown(env, thrown)) fatal(messages::kFatalRethrow);
    return;
  }
  if (throwNewError(env, error)) return;
  // Building the Error failed part way. If that left an exception pending,
  // it reaches the caller; otherwise fall back on Node-API's C-string throw.
  if (exceptionPending(env)) return;
  std::string code(statusText(error.status));
  const napi_status thrown = napi_throw_error(env, code.c_str(), error.message.c_str());
  if (thrown != napi_ok && !refusedAtTeardown(env, thrown)) fatal(messages::kFatalThrow);
}

}  // namespace packspan::binding
