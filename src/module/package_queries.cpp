// The `Package` members that answer with positions: getInPosition,
// readmePosition and diff.
#include <optional>

#include "module/args.h"
#include "module/package_class.h"
#include "module/package_members.h"
#include "module/report.h"
#include "module/values.h"
#include "package/diff.h"
#include "package/positions.h"

namespace packspan::binding {

namespace {

Result<napi_value> positionOrNull(napi_env env, const std::optional<json::ValueSpan>& span) {
  // Both position members share this ending, so a missing path and a missing readme look the same
  // to the caller: `null`, with no error raised.
  return span ? spanArray(env, *span) : toNull(env);
}

Result<napi_value> getInPosition(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 1));
  // Comes before the path is converted: with a wrong receiver the call ends here, and the argument
  // is not looked at.
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, instanceOf(env, call.self));
  PACKSPAN_TRY_ASSIGN(json::PathKeys keys, pathKeysOf(env, call.args[0]));
  // An empty path gets its own error; it must not reach the search, where its outcome could be
  // mistaken for a path that was not found.
  if (keys.empty()) return emptyPathError();
  return positionOrNull(env, package::positionAt(document->text(), keys));
}

Result<napi_value> readmePosition(napi_env env, napi_callback_info info) {
  // As a getter this has no arguments to read, so receiverOf does both steps, fetching `this` and
  // checking it.
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, receiverOf(env, info));
  return positionOrNull(env, package::fieldPosition(document->text(), "readme"));
}

// [version, [start, end]]
Result<napi_value> addedPair(napi_env env, const package::AddedVersion& added) {
  // The pair is created with its final length and filled by index. A failure at any step returns
  // the error, and the half-filled array is not handed out.
  PACKSPAN_TRY_ASSIGN(napi_value pair, newArray(env, 2));
  PACKSPAN_TRY_ASSIGN(napi_value version, toText(env, added.version));
  PACKSPAN_TRY(setElement(env, pair, 0, version));
  PACKSPAN_TRY_ASSIGN(napi_value offsets, spanArray(env, added.manifest));
  PACKSPAN_TRY(setElement(env, pair, 1, offsets));
  return pair;
}

// An array of `length` elements, element i made by `make(i)`.
template <class Make>
Result<napi_value> arrayOf(napi_env env, std::uint32_t length, const Make& make) {
  PACKSPAN_TRY_ASSIGN(napi_value array, newArray(env, length));
  // `make` runs once per index, in rising order, and the first failure ends the loop. With length
  // 0 it is not called and the empty array is returned.
  for (std::uint32_t i = 0; i < length; ++i) {
    PACKSPAN_TRY_ASSIGN(napi_value element, make(i));
    PACKSPAN_TRY(setElement(env, array, i, element));
  }
  return array;
}

// The lists have fewer than 2^32 entries: one per member of a text below
// 4 GiB, and one per element of a JavaScript array.
Result<napi_value> diff(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 1));
  PACKSPAN_TRY_ASSIGN(const package::PackageDocument* document, instanceOf(env, call.self));
  // Kept in a named local until the function ends, because `result` is computed from its strings
  // and is still read while the arrays are built.
  PACKSPAN_TRY_ASSIGN(const StringViews known, stringViewsOf(env, call.args[0]));
  const package::VersionDiff result = package::diffVersions(document->text(), known.strings);

  PACKSPAN_TRY_ASSIGN(napi_value object, newObject(env));
  // The cast keeps the value because of the bound stated above the function. Added entries become
  // pairs, as they have a manifest in the document to point at; removed ones are plain strings.
  PACKSPAN_TRY_ASSIGN(napi_value added, arrayOf(env, static_cast<std::uint32_t>(result.added.size()),
                                                [&](std::uint32_t i) { return addedPair(env, result.added[i]); }));
  PACKSPAN_TRY(setNamed(env, object, "addedVersions", added));
  PACKSPAN_TRY_ASSIGN(napi_value removed, arrayOf(env, static_cast<std::uint32_t>(result.removed.size()),
                                                  [&](std::uint32_t i) { return toText(env, result.removed[i]); }));
  // Both properties are set even if their lists are empty, so comparing a document with its own
  // version list gives two empty arrays.
  PACKSPAN_TRY(setNamed(env, object, "removedVersions", removed));
  return object;
}

}  // namespace

napi_value packageDiff(napi_env env, napi_callback_info info) { return finish(env, diff(env, info)); }

napi_value packageGetInPosition(napi_env env, napi_callback_info info) {
  return finish(env, getInPosition(env, info));
}

napi_value packageReadmePosition(napi_env env, napi_callback_info info) {
  return finish(env, readmePosition(env, info));
}

}  // namespace packspan::binding
