// The string enumerations: plain objects whose members hold their own names.
#pragma once

#include <node_api.h>

#include <span>
#include <string_view>

#include "module/binding/result.h"

namespace packspan::binding {

inline constexpr std::string_view kSetPropertyKindMembers[] = {"Add", "Update", "ParentNotFound", "ParentNotObject"};
inline constexpr std::string_view kDeletePropertyKindMembers[] = {"FoundAndOnlyOne", "FoundAtStart", "FoundAtMiddle",
                                                                  "NotFound"};

// A fresh object with one property per member, in order, each holding its
// own name. `name` (the enumeration's) is for the failure message.
Result<napi_value> enumObject(napi_env env, std::string_view name, std::span<const std::string_view> members);

}  // namespace packspan::binding
