// The `Package` members that answer with positions: getInPosition,
// readmePosition and diff.
#include <optional>

#include "module/binding/args.h"
#include "module/binding/json_text.h"
#include "module/binding/report.h"
#include "module/binding/values.h"
#include "module/main/package_class.h"
#include "module/main/package_members.h"
#include "package/diff.h"
#include "package/positions.h"
#include "package/record_text.h"

namespace packspan::binding {

namespace {

// A search that finds nothing is an answer, not an error: an empty optional becomes JavaScript
// `null`, and only a span that exists goes through spanArray.
Result<napi_value> positionOrNull(napi_env env, const std::optional<json::ValueSpan>& span) {
  ElementKeys keys;
  return span ? spanArray(env, keys, *span) : toNull(env);
}

Result<napi_value> getInPosition(napi_env env, napi_callback_info info) {
  // The order decides which error a caller sees: the receiver is checked before the path is
  // converted, so a call on a foreign object with a bad path reports the object.
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 1));
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, instanceOf(env, call.self));
  PACKSPAN_TRY_ASSIGN(json::PathKeys keys, pathKeysOf(env, call.args[0]));
  // Refused before the search, so positionAt is given at least one key.
  if (keys.empty()) return emptyPathError();
  return positionOrNull(env, package::positionAt(document->text(), keys));
}

Result<napi_value> readmePosition(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, receiverOf(env, info));
  return positionOrNull(env, package::fieldPosition(document->text(), "readme"));
}

// [version, [start, end]]
Result<napi_value> addedPair(napi_env env, ElementKeys& keys, const package::AddedVersion& added) {
  // Index 0 is the version and index 1 its span: version 1.2.0 with a manifest from 40 to 95 gives
  // ["1.2.0", [40, 95]].
  return arrayOf(env, keys, 2, [&](std::uint32_t i) {
    return i == 0 ? toText(env, added.version) : spanArray(env, keys, added.manifest);
  });
}

// The result by Node-API calls, where JSON.parse cannot build it.
Result<napi_value> diffValue(napi_env env, const package::VersionDiff& result) {
  // One ElementKeys is passed by reference to both lists, the pairs and their spans, so it has to
  // outlive both arrayOf calls.
  ElementKeys keys;
  PACKSPAN_TRY_ASSIGN(napi_value added, arrayOf(env, keys, result.added.size(), [&](std::uint32_t i) {
                        return addedPair(env, keys, result.added[i]);
                      }));
  PACKSPAN_TRY_ASSIGN(napi_value removed, arrayOf(env, keys, result.removed.size(),
                                                  [&](std::uint32_t i) { return toText(env, result.removed[i]); }));
  const Named properties[] = {{"addedVersions", added}, {"removedVersions", removed}};
  return objectWith(env, properties);
}

// {addedVersions: [[version, [start, end]], ...], removedVersions: [...]},
// built from its text.
Result<napi_value> diff(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 1));
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, instanceOf(env, call.self));
  PACKSPAN_TRY_ASSIGN(const StringViews known, stringViewsOf(env, call.args[0]));
  const package::VersionDiff result = package::diffVersions(document->text(), known.strings);
  ResultText written(env);
  package::TextOut& text = written.out();
  package::writeVersionDiffText(result, text);
  // The check judges the finished text, so writing comes first. If it declines, diffValue converts
  // the same `result` into the same two properties; an error from parseJsonText is returned and
  // not retried that way.
  if (canParseJsonText(env, text.view())) return parseJsonText(env, text);
  return diffValue(env, result);
}

}  // namespace

napi_value packageDiff(napi_env env, napi_callback_info info) { return finish(env, diff(env, info)); }

napi_value packageGetInPosition(napi_env env, napi_callback_info info) { return finish(env, getInPosition(env, info)); }

napi_value packageReadmePosition(napi_env env, napi_callback_info info) {
  return finish(env, readmePosition(env, info));
}

}  // namespace packspan::binding
