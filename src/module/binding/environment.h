// What the binding keeps for each environment that loads an addon (the main
// thread, each Worker): the environment's JSON.parse, taken when the addon
// registers there, a function of the binding's own made there, and the
// addon's own state. The record is the addon's
// instance data, so each environment finds its own without a lock: only the
// environment's thread reads it. It goes with the environment, freed by a
// cleanup hook that runs before the runtime finalizes what the environment
// still holds.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdlib>
#include <utility>

namespace packspan::binding {

class Environment {
 public:
  // The environment's JSON.parse as it was when the addon registered; null
  // when it could not be had (the global replaced before the load).
  napi_ref jsonParse() const { return jsonParse_; }

  // The binding's reader of an array of strings: `joiner(list, length)`
  // reads elements 0 to length - 1 of `list` in order, each once, and gives
  // their strings joined, each as its length in UTF-16 code units, a colon
  // and the string; where it meets an element that is not a string (or the
  // joined text grows long) it stops and gives {joined, next, value}: the
  // elements before `next` joined, and element `next`, read already. It
  // calls nothing that a script can replace, and runs no code of the
  // caller's but the getters that reading an element runs. Null when it
  // could not be made.
  napi_ref joinStrings() const { return joinStrings_; }

  // A block of the C heap that one result's text leaves to the next, so
  // that texts are written into pages touched already, not into fresh ones
  // the kernel must fault in: null, or a block the caller then owns.
  char* takeTextBlock(std::size_t& capacity) {
    capacity = textBlockCapacity_;
    textBlockCapacity_ = 0;
    return std::exchange(textBlock_, nullptr);
  }
  // Keeps `block` for the next text, or frees it: one block at most, of up
  // to kKeptTextBlock bytes.
  static constexpr std::size_t kKeptTextBlock = std::size_t{256} << 10;
  void keepTextBlock(char* block, std::size_t capacity) {
    if (block == nullptr) return;
    if (capacity > kKeptTextBlock || capacity <= textBlockCapacity_) {
      std::free(block);
      return;
    }
    std::free(textBlock_);
    textBlock_ = block;
    textBlockCapacity_ = capacity;
  }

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
  napi_ref joinStrings_ = nullptr;
  char* textBlock_ = nullptr;
  std::size_t textBlockCapacity_ = 0;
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
