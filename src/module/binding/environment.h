// What the binding keeps for each environment that loads an addon (the main
// thread, each Worker): the environment's JSON.parse, taken when the addon
// registers there, and the addon's own state. The record is the addon's
// instance data, so each environment finds its own without a lock: only the
// environment's thread reads it. It goes with the environment, freed by a
// cleanup hook that runs before the runtime finalizes what the environment
// still holds.
#pragma once

#include <node_api.h>

namespace packspan::binding {

class Environment {
 public:
  // The environment's JSON.parse as it was when the addon registered; null
  // when it could not be had (the global replaced before the load).
  napi_ref jsonParse() const { return jsonParse_; }

  // The addon's own state, made on first use; null until then.
  void* addonState() const { return addonState_; }
  // Keeps `state`, which `close` frees as the environment ends.
  void keepAddonState(void* state, void (*close)(void* state)) {
    addonState_ = state;
    closeAddonState_ = close;
  }

 private:
  friend void prepareEnvironment(napi_env env);
  friend void closeEnvironment(void* arg);

  explicit Environment(napi_env env) : env_(env) {}

  napi_env env_;
  napi_ref jsonParse_ = nullptr;
  void* addonState_ = nullptr;
  void (*closeAddonState_)(void*) = nullptr;
};

// Makes the environment's record and takes its JSON.parse: called first
// thing at registration, before any script of the environment can run after
// the load. Never fails: where the runtime refuses a step the environment
// keeps no record, or a record without JSON.parse, and any exception raised
// on the way is cleared.
void prepareEnvironment(napi_env env);

// The environment's record; null when registration could not keep one.
Environment* environmentOf(napi_env env);

}  // namespace packspan::binding
