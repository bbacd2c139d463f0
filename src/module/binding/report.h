// The one door by which an error leaves the module as a JavaScript exception.
#pragma once

#include <node_api.h>

#include "module/binding/result.h"

namespace packspan::binding {

// Throws `error` as a JavaScript Error whose `message` is the error's text
// and whose `code` is its status text, unless an exception is already
// pending: then that exception is thrown again and wins. A PendingException
// status throws nothing more (the pending exception reaches the caller).
// While the environment is torn down (a worker ending mid-call) the runtime
// refuses every throw; the call then just returns to it. Any other failure
// to hand an exception over aborts the process.
void throwModuleError(napi_env env, const ModuleError& error);

// A callback's last step: the value, or nullptr after throwing the error.
inline napi_value finish(napi_env env, Result<napi_value>&& result) {
  if (result.ok()) return result.value();
  throwModuleError(env, result.error());
  return nullptr;
}

}  // namespace packspan::binding
