/*
 * Answers two questions about a path in a JSON text passed with the call, where the value lies and
 * whether it exists, by running one shared search, so both fail on the same inputs and differ only
 * in how they turn the outcome into a JavaScript value.
 */
#include "module/main/lookup.h"

#include "json/locate.h"
#include "module/binding/args.h"
#include "module/binding/report.h"
#include "module/binding/values.h"

namespace packspan::binding {

namespace {

Result<napi_value> getInResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(TextAndPath call, readTextAndPath(env, info));
  const json::Lookup found = json::locateValue(call.text, call.keys);
  if (!found.ok()) return jsonFailure(found.error(), call.text);
  // An error above means the search itself failed; an empty value means it ran and found nothing,
  // which is a normal answer.
  if (!found.value()) return toNull(env);
  return spanObject(env, json::spanOf(*found.value()));
}

Result<napi_value> hasInResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(TextAndPath call, readTextAndPath(env, info));
  const json::Lookup found = json::locateValue(call.text, call.keys);
  if (!found.ok()) return jsonFailure(found.error(), call.text);
  return toBool(env, found.value().has_value());
}

}  // namespace

napi_value getIn(napi_env env, napi_callback_info info) { return finish(env, getInResult(env, info)); }

napi_value hasIn(napi_env env, napi_callback_info info) { return finish(env, hasInResult(env, info)); }

}  // namespace packspan::binding
