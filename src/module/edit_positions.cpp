/*
 * Answers two script calls that ask where in a JSON text a property set or delete would apply,
 * giving back an object with a kind name and offsets. Each exported function passes its call to a
 * helper that reads the text and key path, runs the core detector and hands the position to one
 * shared object builder. A failure at any step travels back as the Result's error, up to the
 * exported function. Nothing is kept between calls.
 */
#include "module/edit_positions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/delete_position.h"
#include "json/set_position.h"
#include "module/args.h"
#include "module/enums.h"
#include "module/report.h"
#include "module/values.h"

namespace packspan::binding {

namespace {

// The core's kinds index the enumerations' member names.
static_assert(kSetPropertyKindMembers[static_cast<std::size_t>(json::SetPropertyKind::Add)] == "Add");
// If a kind is added or moved on one side only, so that a checked pair no longer lines up, the
// build stops instead of scripts getting a wrong name.
static_assert(kSetPropertyKindMembers[static_cast<std::size_t>(json::SetPropertyKind::ParentNotObject)] ==
              "ParentNotObject");
static_assert(kDeletePropertyKindMembers[static_cast<std::size_t>(json::DeletePropertyKind::FoundAndOnlyOne)] ==
              "FoundAndOnlyOne");
static_assert(kDeletePropertyKindMembers[static_cast<std::size_t>(json::DeletePropertyKind::NotFound)] ==
              "NotFound");

// `kind` (the enumeration member's own name), then `previous` when there is
// one, then `start` and `end`.
Result<napi_value> positionObject(napi_env env, std::string_view kind, const std::optional<std::string>& previous,
                                  std::uint32_t start, std::uint32_t end) {
  PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env));
  PACKSPAN_TRY_ASSIGN(napi_value kindValue, toText(env, kind));
  PACKSPAN_TRY(setNamed(env, object, "kind", kindValue));
  // Without a previous text the property is left off altogether, not set to null or undefined; an
  // empty previous text still counts as present.
  if (previous) {
    PACKSPAN_TRY_ASSIGN(napi_value previousValue, toText(env, *previous));
    PACKSPAN_TRY(setNamed(env, object, "previous", previousValue));
  }
  PACKSPAN_TRY_ASSIGN(napi_value startValue, toU32(env, start));
  PACKSPAN_TRY(setNamed(env, object, "start", startValue));
  PACKSPAN_TRY_ASSIGN(napi_value endValue, toU32(env, end));
  PACKSPAN_TRY(setNamed(env, object, "end", endValue));
  return object;
}

Result<napi_value> setPositionResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(TextAndPath call, readTextAndPath(env, info));
  const json::SetPropertyOutcome outcome = json::detectSetProperty(call.text, call.keys);
  if (!outcome.ok) return jsonFailure(outcome.error, call.text);
  // Refers into `outcome`, a local that lives until the result object has been built.
  const json::SetPropertyPosition& p = outcome.position;
  return positionObject(env, kSetPropertyKindMembers[static_cast<std::size_t>(p.kind)], p.previous, p.start, p.end);
}

Result<napi_value> deletePositionResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(TextAndPath call, readTextAndPath(env, info));
  const json::DeletePropertyOutcome outcome = json::detectDeleteProperty(call.text, call.keys);
  if (!outcome.ok) return jsonFailure(outcome.error, call.text);
  const json::DeletePropertyPosition& p = outcome.position;
  // A delete has no previous text to report, so its object holds just three properties.
  return positionObject(env, kDeletePropertyKindMembers[static_cast<std::size_t>(p.kind)], std::nullopt, p.start,
                        p.end);
}

}  // namespace

napi_value detectSetPropertyPosition(napi_env env, napi_callback_info info) {
  return finish(env, setPositionResult(env, info));
}

napi_value detectDeletePropertyPosition(napi_env env, napi_callback_info info) {
  return finish(env, deletePositionResult(env, info));
}

}  // namespace packspan::binding
