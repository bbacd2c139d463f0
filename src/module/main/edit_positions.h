// The edit-position exports: how a property set or delete would edit a text
// in place.
#pragma once

#include <node_api.h>

namespace packspan::binding {

// detectSetPropertyPosition(json, paths): `{kind, previous?, start, end}`.
napi_value detectSetPropertyPosition(napi_env env, napi_callback_info info);
// detectDeletePropertyPosition(json, paths): `{kind, start, end}`.
napi_value detectDeletePropertyPosition(napi_env env, napi_callback_info info);

}  // namespace packspan::binding
