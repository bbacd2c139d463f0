#include "module/package_class.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "module/args.h"
#include "module/package_members.h"
#include "module/report.h"

namespace packspan::binding {

namespace {

constexpr const char* kUnwrapFailure = "Failed to unwrap exclusive reference of `Package` type from napi value";

// Marks the objects this constructor bound. napi_unwrap alone would hand
// back whatever any addon wrapped into an object; the tag is checked first.
// Fixed for this module, drawn at random once.
constexpr napi_type_tag kPackageTag = {0xb3803a628cc0b5c1ull, 0xd492970f42b2ccc2ull};

constexpr auto kMemberAttributes =
    static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);

constexpr napi_property_descriptor method(const char* name, napi_callback callback) {
  return {name, nullptr, callback, nullptr, nullptr, nullptr, kMemberAttributes, nullptr};
}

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

// Runs when the garbage collector takes the instance (or its environment
// ends): frees, and takes back what the constructor reported.
void finalizeDocument(napi_env env, void* data, void* /*hint*/) {
  auto* document = static_cast<package::PackageDocument*>(data);
  const auto size = static_cast<std::int64_t>(document->footprint());
  delete document;
  std::int64_t total = 0;
  // A finalizer has nobody to report to: a failure here leaves only the
  // host's estimate too high.
  (void)napi_adjust_external_memory(env, -size, &total);
}

// The copied text lives outside the JavaScript heap, and a small object
// holding megabytes would give the collector no reason to run: its size is
// reported. Tag, then wrap; on failure nothing stays bound and the report is
// taken back.
Done bind(napi_env env, napi_value self, std::unique_ptr<package::PackageDocument> document) {
  const auto size = static_cast<std::int64_t>(document->footprint());
  std::int64_t total = 0;
  PACKSPAN_TRY(check(napi_adjust_external_memory(env, size, &total), "Failed to report the memory of `Package`"));
  napi_status status = napi_type_tag_object(env, self, &kPackageTag);
  const char* failure = "Failed to tag the `Package` instance";
  if (status == napi_ok) {
    status = napi_wrap(env, self, document.get(), finalizeDocument, nullptr, nullptr);
    failure = "Failed to initialize class `constructor`";
  }
  if (status != napi_ok) {
    (void)napi_adjust_external_memory(env, -size, &total);
    return ModuleError{status, failure};
  }
  document.release();  // owned by the finalizer now
  return {};
}

Result<napi_value> construct(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 1));
  // Called without `new`, `this` would be the global object.
  napi_value target = nullptr;
  PACKSPAN_TRY(check(napi_get_new_target(env, info, &target), "Failed to initialize napi function call."));
  if (target == nullptr) return invalidArg("Class constructor `Package` cannot be invoked without `new`");
  PACKSPAN_TRY_ASSIGN(Bytes bytes, bytesOf(env, call.args[0]));
  package::Loaded loaded = package::PackageDocument::load(bytes.text());
  if (!loaded.document) {
    ModuleError failure = invalidArg(std::move(loaded.failure));
    failure.place = loaded.place;
    return failure;
  }
  PACKSPAN_TRY(bind(env, call.self, std::move(loaded.document)));
  return call.self;
}

napi_value constructPackage(napi_env env, napi_callback_info info) { return finish(env, construct(env, info)); }

}  // namespace

Result<napi_value> definePackageClass(napi_env env) {
  napi_value cls;
  PACKSPAN_TRY(check(napi_define_class(env, "Package", NAPI_AUTO_LENGTH, constructPackage, nullptr,
                                       std::size(kMembers), kMembers, &cls),
                     "Failed to register class `Package`"));
  return cls;
}

Result<const package::PackageDocument*> instanceOf(napi_env env, napi_value self) {
  // The tag check converts a primitive receiver to an object, which throws
  // for undefined and null: only objects get that far.
  napi_valuetype type;
  PACKSPAN_TRY(check(napi_typeof(env, self, &type), kUnwrapFailure));
  if (type != napi_object) return invalidArg(kUnwrapFailure);
  bool tagged = false;
  PACKSPAN_TRY(check(napi_check_object_type_tag(env, self, &kPackageTag, &tagged), kUnwrapFailure));
  if (!tagged) return invalidArg(kUnwrapFailure);
  void* data = nullptr;
  PACKSPAN_TRY(check(napi_unwrap(env, self, &data), kUnwrapFailure));
  return static_cast<const package::PackageDocument*>(data);
}

Result<const package::PackageDocument*> receiverOf(napi_env env, napi_callback_info info) {
  PACKSPAN_TRY_ASSIGN(CallArgs call, readCallArgs(env, info, 0));
  return instanceOf(env, call.self);
}

}  // namespace packspan::binding
