/*
 * Maps a Node-API status to its text by direct table lookup, and turns a JSON reader error into a
 * ModuleError that throwModuleError can throw.
 */
#include "module/binding/result.h"

#include <array>
#include <cstddef>

namespace packspan::binding {

namespace {

// Indexed by the napi_status number.
constexpr std::array<std::string_view, 23> kStatusTexts = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
};

// Entries 10 and 22 are pinned at compile time, so a name dropped or inserted before them breaks
// the build.
static_assert(kStatusTexts[napi_pending_exception] == "PendingException");
static_assert(kStatusTexts[napi_no_external_buffers_allowed] == "NoExternalBuffersAllowed");

}  // namespace

std::string_view statusText(napi_status status) {
  // Unsigned, so a negative status becomes a huge index and the one bound check below covers it;
  // 23 already gives "Unknown".
  auto index = static_cast<std::size_t>(status);
  return index < kStatusTexts.size() ? kStatusTexts[index] : std::string_view("Unknown");
}

ModuleError jsonFailure(const json::JsonError& error, std::string_view text) {
  ModuleError failure = invalidArg(json::renderError(error, text));
  // Without a position `place` stays empty, and addErrorPlace then defines no properties on the
  // Error.
  if (error.positioned) failure.place = json::placeOf(error.offset, text);
  return failure;
}

}  // namespace packspan::binding
