/*
 * Ties one heap-allocated record to the lifetime of a Node-API environment. Registration creates
 * the record, stores it as the environment's instance data and fills in two strong references: the
 * current JSON.parse and a joiner function compiled from source text. Lookups read the instance
 * data back and give null where no record was kept. A cleanup hook owns the record and releases
 * what it holds.
 */
#include "module/binding/environment.h"

namespace packspan::binding {

namespace {

// globalThis.JSON.parse, if it is a function.
bool globalParse(napi_env env, napi_value& parse) {
  napi_value global = nullptr;
  napi_value json = nullptr;
  napi_valuetype type = napi_undefined;
  // The type test also rejects a JSON that is null, since napi_typeof reports that as napi_null.
  // On false, parse may already be written, so use it only after true.
  return napi_get_global(env, &global) == napi_ok && napi_get_named_property(env, global, "JSON", &json) == napi_ok &&
         napi_typeof(env, json, &type) == napi_ok && type == napi_object &&
         napi_get_named_property(env, json, "parse", &parse) == napi_ok && napi_typeof(env, parse, &type) == napi_ok &&
         type == napi_function;
}

void clearPendingException(napi_env env) {
  bool pending = false;
  napi_value ignored = nullptr;
  // An exception left pending would make later calls that run script fail, and would surface as
  // the load's own error.
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    (void)napi_get_and_clear_last_exception(env, &ignored);
  }
}

// Environment::joinStrings(). Number-to-string conversion, `+` on strings,
// `typeof` and an object literal call nothing a script can replace; past
// 2^24 code units the rest is left to the caller.
constexpr char kJoinStringsSource[] = R"((function () {
  'use strict';
  return function joinStrings(list, length) {
    let joined = '';
    for (let i = 0; i < length; i++) {
      const s = list[i];
      if (typeof s !== 'string' || joined.length + s.length > 0x1000000) return { joined, next: i, value: s };
      joined = joined + s.length + ':' + s;
    }
    return joined;
  };
})())";

// For ['ab', '', 'c'] and length 3 the compiled function returns 2:ab0:1:c.
napi_ref newJoinStrings(napi_env env) {
  napi_value source = nullptr;
  napi_value joiner = nullptr;
  napi_valuetype type = napi_undefined;
  napi_ref ref = nullptr;
  // The size drops the literal's terminating NUL. The initial count of 1 makes the reference
  // strong, so the function is not collected.
  if (napi_create_string_utf8(env, kJoinStringsSource, sizeof kJoinStringsSource - 1, &source) != napi_ok ||
      napi_run_script(env, source, &joiner) != napi_ok || napi_typeof(env, joiner, &type) != napi_ok ||
      type != napi_function || napi_create_reference(env, joiner, 1, &ref) != napi_ok) {
    clearPendingException(env);
    return nullptr;
  }
  return ref;
}

}  // namespace

// Run by the runtime as the environment ends, on its thread: the addon's
// state first, which may still use the environment's references.
void closeEnvironment(void* arg) {
  auto* environment = static_cast<Environment*>(arg);
  const napi_env env = environment->env_;
  if (environment->closeAddonState_ != nullptr) environment->closeAddonState_(environment->addonState_);
  if (environment->jsonParse_ != nullptr) (void)napi_delete_reference(env, environment->jsonParse_);
  if (environment->joinStrings_ != nullptr) (void)napi_delete_reference(env, environment->joinStrings_);
  (void)napi_set_instance_data(env, nullptr, nullptr, nullptr);
  // The record has no destructor to release the block; free accepts null.
  std::free(environment->textBlock_);
  delete environment;
}

void prepareEnvironment(napi_env env) {
  void* data = nullptr;
  // A second record would replace the first and add a second hook.
  if (napi_get_instance_data(env, &data) != napi_ok || data != nullptr) return;  // registered here already
  auto* environment = new Environment(env);
  if (napi_add_env_cleanup_hook(env, closeEnvironment, environment) != napi_ok) {
    delete environment;
    return;
  }
  // The hook must go before the record does, or it would later run on freed memory. Instance data
  // gets no finalizer because the hook does the freeing.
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
    // Clears what a throwing getter left, so that compiling the joiner can still succeed.
    clearPendingException(env);
  }
  environment->joinStrings_ = newJoinStrings(env);
}

Environment* environmentOf(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<Environment*>(data);
}

}  // namespace packspan::binding
