/*
 * Defines the JavaScript class and leads its members from a receiver back to a document.
 * Construction checks the call, reports the input's size to the collector, loads the bytes into
 * the environment's store and binds the resulting document to `this`. Members go the other way,
 * from `this` through a type check to the bound document. A construction that stops between the
 * report and the binding has to take the report back.
 */
#include "module/main/package_class.h"

#include <cstdint>
#include <iterator>
#include <string>

#include "module/binding/args.h"
#include "module/binding/messages.h"
#include "module/binding/report.h"
#include "module/main/instances.h"
#include "module/main/package_members.h"

namespace packspan::binding {

namespace {

// Enumerable, unlike the methods of a JavaScript class body, so the members show up in a for-in
// loop over an instance.
constexpr auto kMemberAttributes =
    static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);

// The fields are positional: a method's callback stands third, a getter's fourth. As napi_static
// is not among the attributes, napi_define_class puts the member on the prototype.
constexpr napi_property_descriptor method(const char* name, napi_callback callback) {
  return {name, nullptr, callback, nullptr, nullptr, nullptr, kMemberAttributes, nullptr};
}

// The setter slot stays null, so assigning to such a property throws in strict mode and is ignored
// otherwise.
constexpr napi_property_descriptor getter(const char* name, napi_callback callback) {
  return {name, nullptr, nullptr, callback, nullptr, nullptr, kMemberAttributes, nullptr};
}

// The prototype: all fourteen members, in alphabetical order.
const napi_property_descriptor kMembers[] = {
    getter("description", packageDescription),
    method("diff", packageDiff),
    getter("distTags", packageDistTags),
    method("getInPosition", packageGetInPosition),
    method("getLatestVersion", packageGetLatestVersion),
    method("getMetaInfo", packageGetMetaInfo),
    getter("isUnpublished", packageIsUnpublished),
    getter("maintainers", packageMaintainers),
    getter("name", packageName),
    getter("readme", packageReadme),
    getter("readmePosition", packageReadmePosition),
    getter("repository", packageRepository),
    getter("time", packageTime),
    getter("versions", packageVersions),
};

Result<napi_value> construct(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 1));
  // Called without `new`, `this` would be the global object.
  napi_value target = nullptr;
  PACKSPAN_TRY(check(napi_get_new_target(env, info, &target), messages::kReadCall));
  if (target == nullptr) return invalidArg(messages::kCallWithoutNew);
  PACKSPAN_TRY_ASSIGN(Bytes bytes, bytesOf(env, call.args[0]));
  // May be 0, as for a small input. The figure is handed on all the same, since bindInstance
  // completes the report from it.
  const std::int64_t reportedAhead = reportAhead(env, bytes.text().size());
  // After the report, which may have run a collection, and before the copy
  // is allocated: a buffer given back now can hold it.
  reclaimCollected(env, bytes.text().size());
  Result<package::DocumentStore*> store = storeOf(env);
  // Tested by hand because the report must be taken back before returning, which an early return
  // through the macro would skip.
  if (!store.ok()) {
    takeBack(env, reportedAhead);
    return std::move(store.error());
  }
  package::Loaded loaded = package::PackageDocument::load(bytes.text(), *store.value());
  if (!loaded.ok()) {
    takeBack(env, reportedAhead);
    // The message and the place travel separately: invalidArg is given only the message, so the
    // place is set afterwards.
    ModuleError failure = invalidArg(std::move(loaded.error().message));
    failure.place = loaded.error().place;
    return failure;
  }
  PACKSPAN_TRY(bindInstance(env, call.self, std::move(loaded.value()), reportedAhead));
  return call.self;
}

napi_value constructPackage(napi_env env, napi_callback_info info) { return finish(env, construct(env, info)); }

}  // namespace

Result<napi_value> definePackageClass(napi_env env) {
  napi_value cls;
  PACKSPAN_TRY(check(napi_define_class(env, "Package", NAPI_AUTO_LENGTH, constructPackage, nullptr, std::size(kMembers),
                                       kMembers, &cls),
                     messages::kRegisterPackage));
  return cls;
}

Result<const package::PackageDocument*> instanceOf(napi_env env, napi_value self) {
  // A property read converts a primitive receiver to an object, which
  // throws for undefined and null, and finds a primitive's prototype: only
  // objects get that far.
  napi_valuetype type;
  PACKSPAN_TRY(check(napi_typeof(env, self, &type), messages::kUnwrapPackage));
  // Functions are refused here as well, since napi_typeof gives them a type of their own,
  // napi_function.
  if (type != napi_object) return invalidArg(messages::kUnwrapPackage);
  return documentOf(env, self);
}

// A getter can be run on a foreign receiver, for instance through Reflect.get, so `this` gets the
// full check here too.
Result<const package::PackageDocument*> receiverOf(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 0));
  return instanceOf(env, call.self);
}

}  // namespace packspan::binding
