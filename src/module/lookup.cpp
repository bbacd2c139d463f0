/*
 * Answers whether a key path leads to a value in a JSON text, and where that value lies. Both
 * exports read the same arguments and run the same core lookup, and differ only in how they turn
 * its outcome into a script value.
 */
#include "module/lookup.h"

#include "json/locate.h"
#include "module/args.h"
#include "module/report.h"
#include "module/values.h"

namespace packspan::binding {

namespace {

Result<napi_value> getInResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(TextAndPath call, readTextAndPath(env, info));
  json::LookupOutcome outcome = json::locateValue(call.text, call.keys);
  switch (outcome.status) {
    case json::LookupOutcome::Status::Found:
      return spanObject(env, json::spanOf(outcome));
    case json::LookupOutcome::Status::NotFound:
      // A path that leads nowhere is an answer, not an error.
      return toNull(env);
    case json::LookupOutcome::Status::Failed:
      break;
  }
  return jsonFailure(outcome.error, call.text);
}

Result<napi_value> hasInResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(TextAndPath call, readTextAndPath(env, info));
  json::LookupOutcome outcome = json::locateValue(call.text, call.keys);
  // Checked first, since a bare found() could pass off a failed lookup as false.
  if (outcome.failed()) return jsonFailure(outcome.error, call.text);
  return toBool(env, outcome.found());
}

}  // namespace

napi_value getIn(napi_env env, napi_callback_info info) { return finish(env, getInResult(env, info)); }

napi_value hasIn(napi_env env, napi_callback_info info) { return finish(env, hasInResult(env, info)); }

}  // namespace packspan::binding
