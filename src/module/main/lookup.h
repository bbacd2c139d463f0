// The path lookup exports.
#pragma once

#include <node_api.h>

namespace packspan::binding {

// getIn(json, paths): `{start, end}` of the value at the path, or null.
napi_value getIn(napi_env env, napi_callback_info info);
// hasIn(json, paths): whether getIn would give a span.
napi_value hasIn(napi_env env, napi_callback_info info);

}  // namespace packspan::binding
