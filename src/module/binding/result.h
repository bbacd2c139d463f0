// Failures inside the binding are values: every helper returns Result<T>,
// which holds its value or a ModuleError. Only the callback's last step
// (finish / throwModuleError in report.h) turns an error into an exception.
#pragma once

#include <node_api.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/error.h"

namespace packspan::binding {

// The text of a Node-API status, as JavaScript sees it in an error's `code`:
// "Ok" ... "NoExternalBuffersAllowed", "Unknown" for anything else.
std::string_view statusText(napi_status status);

struct ModuleError {
  napi_status status = napi_generic_failure;
  std::string message;
  // A JSON error's place in the caller's input, and for a manifest of
  // `versions` that does not read, its key: thrown as the Error's `offset`,
  // `line`, `column` and `version` properties.
  std::optional<json::ErrorPlace> place = std::nullopt;
  std::optional<std::string> version = std::nullopt;
};

// An error of the module's own logic (bad argument, bad JSON): "InvalidArg".
inline ModuleError invalidArg(std::string message) { return {napi_invalid_arg, std::move(message)}; }

// A JSON reader failure with its message rendered over `text` (line, column,
// excerpt, or no position for an unpositioned error), placed in `text`.
ModuleError jsonFailure(const json::JsonError& error, std::string_view text);

// The binding's steps give the core's result type with a ModuleError.
template <typename T>
using Result = json::Result<T, ModuleError>;

using Done = Result<void>;

// A failed Node-API call: the call's own status with the step's message.
inline Done check(napi_status status, std::string_view message) {
  if (status == napi_ok) return {};
  return ModuleError{status, std::string(message)};
}

}  // namespace packspan::binding

#define PACKSPAN_CONCAT_INNER(a, b) a##b
#define PACKSPAN_CONCAT(a, b) PACKSPAN_CONCAT_INNER(a, b)

// PACKSPAN_TRY(expr): evaluates a Result<void> (or any Result whose value is
// not needed) and returns its error from the enclosing function.
#define PACKSPAN_TRY(expr)                                                        \
  do {                                                                            \
    auto&& packspan_try_result = (expr);                                          \
    if (!packspan_try_result.ok()) return std::move(packspan_try_result).error(); \
  } while (false)

// PACKSPAN_TRY_ASSIGN(decl, expr): evaluates a Result<T>; on error returns it
// from the enclosing function, else moves the value into `decl`, e.g.
//   PACKSPAN_TRY_ASSIGN(std::string key, stringOf(env, value));
#define PACKSPAN_TRY_ASSIGN(decl, expr) PACKSPAN_TRY_ASSIGN_IMPL(PACKSPAN_CONCAT(packspan_try_, __LINE__), decl, expr)
#define PACKSPAN_TRY_ASSIGN_IMPL(tmp, decl, expr) \
  auto tmp = (expr);                              \
  if (!tmp.ok()) return std::move(tmp).error();   \
  decl = std::move(tmp).value()
