#include "module/binding/json_text.h"

#include <cstdlib>

#include "module/binding/messages.h"
#include "module/binding/values.h"

// A function of newer Node versions, weak so that the addon loads without it.
extern "C" {
__attribute__((weak)) napi_status NAPI_CDECL node_api_create_external_string_latin1(napi_env env, char* text,
                                                                                    std::size_t length,
                                                                                    napi_finalize finalize, void* hint,
                                                                                    napi_value* result, bool* copied);
}

namespace packspan::binding {

namespace {

// Texts shorter than this are copied: a string that the engine owns costs
// less than one whose bytes wait for a finalizer.
constexpr std::size_t kExternalFrom = std::size_t{64} << 10;

void freeText(napi_env, void* data, void*) { std::free(data); }

// The string of `text`: its own bytes where the runtime takes them.
Result<napi_value> sourceOf(napi_env env, package::TextOut& text) {
  if (node_api_create_external_string_latin1 == nullptr || text.size() < kExternalFrom || !isAsciiText(text.view())) {
    return toText(env, text.view());
  }
  const std::size_t length = text.size();
  text.shrinkToFit();
  char* data = text.release();
  napi_value source = nullptr;
  bool copied = false;
  const napi_status status =
      node_api_create_external_string_latin1(env, data, length, freeText, nullptr, &source, &copied);
  if (status != napi_ok) {
    std::free(data);
    return ModuleError{status, messages::kConvertText.with(std::to_string(length))};
  }
  return source;  // a copy has had its finalizer run already
}

// The JSON.parse of each environment on this thread: the main thread has
// one environment, a Worker's thread its own, so the list is short and
// read without a lock by the thread that owns it.
struct KeptParse {
  napi_env env;
  napi_ref parse;
  KeptParse* next;
};
thread_local KeptParse* keptOnThisThread = nullptr;

KeptParse* keptFor(napi_env env) {
  for (KeptParse* kept = keptOnThisThread; kept != nullptr; kept = kept->next) {
    if (kept->env == env) return kept;
  }
  return nullptr;
}

// Run by the runtime as the environment ends, on its thread.
void forgetParse(void* arg) {
  auto* kept = static_cast<KeptParse*>(arg);
  for (KeptParse** link = &keptOnThisThread; *link != nullptr; link = &(*link)->next) {
    if (*link == kept) {
      *link = kept->next;
      break;
    }
  }
  (void)napi_delete_reference(kept->env, kept->parse);
  delete kept;
}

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

}  // namespace

void captureJsonParse(napi_env env) {
  if (keptFor(env) != nullptr) return;
  napi_value parse = nullptr;
  napi_ref ref = nullptr;
  if (!globalParse(env, parse) || napi_create_reference(env, parse, 1, &ref) != napi_ok) {
    bool pending = false;
    napi_value ignored = nullptr;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
      (void)napi_get_and_clear_last_exception(env, &ignored);
    }
    return;
  }
  auto* kept = new KeptParse{env, ref, keptOnThisThread};
  if (napi_add_env_cleanup_hook(env, forgetParse, kept) != napi_ok) {
    (void)napi_delete_reference(env, ref);
    delete kept;
    return;
  }
  keptOnThisThread = kept;
}

bool canParseJsonText(napi_env env, std::string_view text) {
  // A text of no more bytes than the longest string has code units fits
  // whatever it holds.
  return text.size() <= kMaxStringLength && keptFor(env) != nullptr;
}

Result<napi_value> parseJsonText(napi_env env, package::TextOut& text) {
  const KeptParse* kept = keptFor(env);
  if (kept == nullptr) return ModuleError{napi_generic_failure, std::string(messages::kParseText)};
  napi_value parse = nullptr;
  PACKSPAN_TRY(check(napi_get_reference_value(env, kept->parse, &parse), messages::kParseText));
  if (parse == nullptr) return ModuleError{napi_generic_failure, std::string(messages::kParseText)};
  PACKSPAN_TRY_ASSIGN(napi_value source, sourceOf(env, text));
  napi_value value = nullptr;
  PACKSPAN_TRY(check(napi_call_function(env, parse, parse, 1, &source, &value), messages::kParseText));
  return value;
}

}  // namespace packspan::binding
