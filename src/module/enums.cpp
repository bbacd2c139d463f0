/*
 * Builds the script-side object of an enumeration, in which each member's name is both the key and
 * the string value.
 */
#include "module/enums.h"

#include <string>

#include "module/values.h"

namespace packspan::binding {

Result<napi_value> enumObject(napi_env env, std::string_view name, std::span<const std::string_view> members) {
  napi_value object;
  PACKSPAN_TRY(check(napi_create_object(env, &object), "Failed to create napi object"));
  for (std::string_view member : members) {
    PACKSPAN_TRY_ASSIGN(napi_value value, toText(env, member));
    // The member name is a C string for the host call.
    std::string key(member);
    // The first member refused ends the loop; `name` serves only this message. Empty `members`
    // give an empty object.
    napi_status status = napi_set_named_property(env, object, key.c_str(), value);
    if (status != napi_ok) return ModuleError{status, "Failed to defined enum `" + std::string(name) + "`"};
  }
  return object;
}

}  // namespace packspan::binding
