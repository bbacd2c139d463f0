#include "module/binding/environment.h"

namespace packspan::binding {

namespace {

// globalThis.JSON.parse, if it is a function.
bool globalParse(napi_env env, napi_value& parse) {
  napi_value global = nullptr;
  napi_value json = nullptr;
  napi_valuetype type = napi_undefined;
  return napi_get_global(env, &global) == napi_ok && napi_get_named_property(env, global, "JSON", &json) == napi_ok &&
         napi_typeof(env, json, &type) == napi_ok && type == napi_object &&
         napi_get_named_property(env, json, "parse", &parse) == napi_ok && napi_typeof(env, parse, &type) == napi_ok &&
         type == napi_function;
}

void clearPendingException(napi_env env) {
  bool pending = false;
  napi_value ignored = nullptr;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    (void)napi_get_and_clear_last_exception(env, &ignored);
  }
}

}  // namespace

// Run by the runtime as the environment ends, on its thread: the addon's
// state first, which may still use the environment's references.
void closeEnvironment(void* arg) {
  auto* environment = static_cast<Environment*>(arg);
  const napi_env env = environment->env_;
  if (environment->closeAddonState_ != nullptr) environment->closeAddonState_(environment->addonState_);
  if (environment->jsonParse_ != nullptr) (void)napi_delete_reference(env, environment->jsonParse_);
  (void)napi_set_instance_data(env, nullptr, nullptr, nullptr);
  delete environment;
}

void prepareEnvironment(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok || data != nullptr) return;  // registered here already
  auto* environment = new Environment(env);
  if (napi_add_env_cleanup_hook(env, closeEnvironment, environment) != napi_ok) {
    delete environment;
    return;
  }
  if (napi_set_instance_data(env, environment, nullptr, nullptr) != napi_ok) {
    (void)napi_remove_env_cleanup_hook(env, closeEnvironment, environment);
    delete environment;
    return;
  }
  napi_value parse = nullptr;
  napi_ref ref = nullptr;
  if (globalParse(env, parse) && napi_create_reference(env, parse, 1, &ref) == napi_ok) {
    environment->jsonParse_ = ref;
  } else {
    clearPendingException(env);
  }
}

Environment* environmentOf(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<Environment*>(data);
}

}  // namespace packspan::binding
