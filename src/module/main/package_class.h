// The class `Package`: its definition, and how a member reaches the document
// bound to its receiver.
#pragma once

#include <node_api.h>

#include "module/binding/result.h"
#include "package/package_document.h"

namespace packspan::binding {

// Defines the class with its constructor and prototype members, for the
// export table.
Result<napi_value> definePackageClass(napi_env env);

// The document bound to `self` by the constructor. Anything else fails with
// "Failed to unwrap exclusive reference of `Package` type from napi value":
// non-objects, objects this constructor never finished (the prototype,
// `Object.create(Package.prototype)`, plain objects) and objects wrapped by
// other addons, which carry no `Package` type tag.
Result<const package::PackageDocument*> instanceOf(napi_env env, napi_value self);

// For getters and methods without arguments: reads the receiver and
// reaches its document.
Result<const package::PackageDocument*> receiverOf(napi_env env, napi_callback_info info);

}  // namespace packspan::binding
