// How a `Package` instance holds its document, and how the document's memory
// goes back (to the buffer pool or the heap) once the garbage collector has
// taken the instance.
//
// Node.js runs the finalizer of a wrapped object from the event loop after
// the collector has taken the object, so a loop that never yields would
// keep every dropped document until it does. The instances are therefore
// also watched through weak references, which the runtime empties during the
// collection itself: a later construction gives back the documents whose
// references are empty. Whichever of the two comes first, that look or the
// finalizer, releases the document and takes back the memory reported for
// it; the other frees only what is left.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "module/binding/result.h"
#include "package/package_document.h"

namespace packspan::binding {

// What the constructor wraps into an instance.
struct Instance {
  explicit Instance(std::unique_ptr<package::PackageDocument> doc) : document(std::move(doc)) {}

  std::unique_ptr<package::PackageDocument> document;  // null once released
  std::int64_t reported = 0;                           // bytes reported to the collector, not yet taken back
  bool watched = false;                                // an entry of the environment's watch list points here
  bool finalized = false;                              // the runtime's finalizer ran while it was watched
};

// Gives back the documents of watched instances that have been collected
// since the last call and are still waiting for their finalizers. Cheap when
// no collection has happened since; called before each construction
// allocates. Never fails: what cannot be checked now is checked later.
void reclaimCollected(napi_env env);

// Reports `inputSize` bytes to the collector before a large input is copied,
// so that a collection the report starts runs while the copy is checked
// and the documents dropped before it go back one construction sooner.
// Gives the bytes reported: 0 for a small input, or when the runtime refuses
// (the report is then made in full by bindInstance).
std::int64_t reportAhead(napi_env env, std::size_t inputSize);

// Takes back what reportAhead reported, when no instance is made.
void takeBack(napi_env env, std::int64_t reported);

// Completes the report of the document's memory (`reportedAhead` bytes of
// it are reported already), tags `self` with `tag` and wraps the instance
// into it, then watches it where the document is large enough to matter. On
// failure nothing stays bound and all of the report is taken back.
Done bindInstance(napi_env env, napi_value self, const napi_type_tag& tag,
                  std::unique_ptr<package::PackageDocument> document, std::int64_t reportedAhead);

}  // namespace packspan::binding
