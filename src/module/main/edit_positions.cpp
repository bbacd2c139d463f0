/*
 * Tells scripts which stretch of a JSON text a property set or delete concerns, and which case
 * applies. The arguments are read and the core detector run first; the position found is then laid
 * out as a short list of named values, from which the result object is made in one step. Errors
 * return early through Result, and the exported functions convert whichever result comes back for
 * the runtime.
 */
#include "module/main/edit_positions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/delete_position.h"
#include "json/set_position.h"
#include "module/binding/args.h"
#include "module/binding/enums.h"
#include "module/binding/report.h"
#include "module/binding/values.h"

namespace packspan::binding {

namespace {

// The core's kinds index the enumerations' member names.
static_assert(kSetPropertyKindMembers[static_cast<std::size_t>(json::SetPropertyKind::Add)] == "Add");
static_assert(kSetPropertyKindMembers[static_cast<std::size_t>(json::SetPropertyKind::ParentNotObject)] ==
              "ParentNotObject");
static_assert(kDeletePropertyKindMembers[static_cast<std::size_t>(json::DeletePropertyKind::FoundAndOnlyOne)] ==
              "FoundAndOnlyOne");
static_assert(kDeletePropertyKindMembers[static_cast<std::size_t>(json::DeletePropertyKind::NotFound)] == "NotFound");

// `kind` (the enumeration member's own name), then `previous` when there is
// one, then `start` and `end`.
Result<napi_value> positionObject(napi_env env, std::string_view kind, const std::optional<std::string>& previous,
                                  std::uint32_t start, std::uint32_t end) {
  // Room for the fullest case, a set with a previous text; a fifth property would need a larger
  // array.
  Named properties[4];
  std::size_t count = 0;
  // This step moves `count` on to 1, which is why the name is then written to slot 0 directly. The
  // later properties write their name first, while `count` still points at their slot.
  PACKSPAN_TRY_ASSIGN(properties[count++].value, toText(env, kind));
  properties[0].name = "kind";
  if (previous) {
    properties[count].name = "previous";
    PACKSPAN_TRY_ASSIGN(properties[count++].value, toText(env, *previous));
  }
  properties[count].name = "start";
  PACKSPAN_TRY_ASSIGN(properties[count++].value, toU32(env, start));
  properties[count].name = "end";
  PACKSPAN_TRY_ASSIGN(properties[count++].value, toU32(env, end));
  // Only the filled slots are passed: with a previous text `count` is 4 and `start` sits in slot
  // 2; without one it is 3, `start` sits in slot 1 and the last slot is left out.
  return objectWith(env, std::span(properties, count));
}

Result<napi_value> setPositionResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(TextAndPath call, readTextAndPath(env, info));
  const json::SetPropertyOutcome outcome = json::detectSetProperty(call.text, call.keys);
  // The value may be read only past this check; the text goes along with the error to build the
  // failure.
  if (!outcome.ok()) return jsonFailure(outcome.error(), call.text);
  const json::SetPropertyPosition& p = outcome.value();
  return positionObject(env, kSetPropertyKindMembers[static_cast<std::size_t>(p.kind)], p.previous, p.start, p.end);
}

Result<napi_value> deletePositionResult(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(TextAndPath call, readTextAndPath(env, info));
  const json::DeletePropertyOutcome outcome = json::detectDeleteProperty(call.text, call.keys);
  if (!outcome.ok()) return jsonFailure(outcome.error(), call.text);
  const json::DeletePropertyPosition& p = outcome.value();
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
