// Values built by the engine's own JSON.parse from compact JSON text that
// the module writes (package/record_text.h): V8 builds objects from text
// faster than any sequence of Node-API calls can.
//
// JSON.parse is taken from the global object once per environment, when
// the module is registered there (each Worker registers it anew), and kept
// in the environment's record (environment.h):
// a script that later replaces `JSON.parse`, `JSON`, `Object` or `Array`
// changes no result. What it builds is what the Node-API calls build: plain
// objects and arrays of the realm, with Object.prototype and
// Array.prototype, every property an own data property defined, not
// assigned, so nothing on a prototype is called (a key `__proto__` is an
// own property like any other).
#pragma once

#include <node_api.h>

#include <string_view>

#include "module/binding/result.h"
#include "package/record_text.h"

namespace packspan::binding {

// A result's text, written into the block that the environment keeps for
// it (environment.h) where there is one; the block goes back to the
// environment afterwards, unless the text went to the engine whole.
class ResultText {
 public:
  explicit ResultText(napi_env env);
  ~ResultText();
  ResultText(const ResultText&) = delete;
  ResultText& operator=(const ResultText&) = delete;

  package::TextOut& out() { return text_; }

 private:
  napi_env env_;
  package::TextOut text_;
};

// Whether `text` can be parsed here: the environment's JSON.parse was kept
// and the text fits in one JavaScript string. The environment keeps none
// where it could not be had (the global replaced before the module
// loaded): callers then build values by the Node-API calls instead.
bool canParseJsonText(napi_env env, std::string_view text);

// The value that JSON.parse gives for `text`, compact JSON the module wrote;
// canParseJsonText must have answered true. A short text is built by
// Node-API calls, which then cost less than a call of JSON.parse, with the
// same result. The text is taken: ASCII text,
// as most is, becomes the string that JSON.parse reads without a copy where
// the runtime can do that (Node 18.18, 20.4 and later), and is freed when
// that string is collected.
Result<napi_value> parseJsonText(napi_env env, package::TextOut& text);

}  // namespace packspan::binding
