// The prototype members of `Package`, one callback each. Every one starts
// with instanceOf (package_class.h) and converts its arguments only after.
#pragma once

#include <node_api.h>

namespace packspan::binding {

// Positions and diff (package_queries.cpp).
napi_value packageDiff(napi_env env, napi_callback_info info);
napi_value packageGetInPosition(napi_env env, napi_callback_info info);
napi_value packageReadmePosition(napi_env env, napi_callback_info info);

// Field getters and version queries (package_fields.cpp); meta info and the
// unpublished state (package_meta_info.cpp). The prototype table in
// package_class.cpp lists a row for each.
napi_value packageDescription(napi_env env, napi_callback_info info);
napi_value packageDistTags(napi_env env, napi_callback_info info);
napi_value packageGetLatestVersion(napi_env env, napi_callback_info info);
napi_value packageGetMetaInfo(napi_env env, napi_callback_info info);
napi_value packageIsUnpublished(napi_env env, napi_callback_info info);
napi_value packageMaintainers(napi_env env, napi_callback_info info);
napi_value packageName(napi_env env, napi_callback_info info);
napi_value packageReadme(napi_env env, napi_callback_info info);
napi_value packageRepository(napi_env env, napi_callback_info info);
napi_value packageTime(napi_env env, napi_callback_info info);
napi_value packageVersions(napi_env env, napi_callback_info info);

}  // namespace packspan::binding
