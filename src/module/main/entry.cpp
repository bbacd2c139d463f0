// The module entry: fills the exports object from one table, in order.
#include <node_api.h>

#include "module/binding/enums.h"
#include "module/binding/environment.h"
#include "module/binding/exports.h"
#include "module/binding/messages.h"
#include "module/main/edit_positions.h"
#include "module/main/lookup.h"
#include "module/main/package_class.h"

namespace packspan::binding {

namespace {

// The exports, in the order in which they appear on the exports object.
const ExportRow kExports[] = {
    function("getIn", "get_in", getIn),
    function("hasIn", "has_in", hasIn),
    enumeration("SetPropertyKind", kSetPropertyKindMembers),
    enumeration("DeletePropertyKind", kDeletePropertyKindMembers),
    function("detectSetPropertyPosition", "detect_set_property_position", detectSetPropertyPosition),
    function("detectDeletePropertyPosition", "detect_delete_property_position", detectDeletePropertyPosition),
    classExport("Package", definePackageClass, messages::kRegisterPackage),
};

}  // namespace

}  // namespace packspan::binding

// Written by hand: Node-API's module macro would export a second symbol.
extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  // Before any script of this environment can run after the load.
  packspan::binding::prepareEnvironment(env);
  return packspan::binding::registerExports(env, exports, packspan::binding::kExports);
}
