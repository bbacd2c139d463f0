#include "module/binding/enums.h"

#include <string>

#include "module/binding/messages.h"
#include "module/binding/values.h"

namespace packspan::binding {

Result<napi_value> enumObject(napi_env env, std::string_view name, std::span<const std::string_view> members) {
  napi_value object;
  PACKSPAN_TRY(check(napi_create_object(env, &object), messages::kCreateEnum));
  for (std::string_view member : members) {
    PACKSPAN_TRY_ASSIGN(napi_value value, toText(env, member));
    // An own data property, as a result's are (values.h); the member name
    // is a C string for the Node-API call.
    std::string key(member);
    const napi_property_descriptor property = {
        key.c_str(), nullptr, nullptr, nullptr, nullptr, value, napi_default_jsproperty, nullptr};
    napi_status status = napi_define_properties(env, object, 1, &property);
    if (status != napi_ok) return ModuleError{status, messages::kDefineEnum.with(name)};
  }
  return object;
}

}  // namespace packspan::binding
