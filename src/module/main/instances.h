// How a `Package` instance refers to its document, and how the document's
// memory goes back once the garbage collector has taken the instances.
//
// Documents live in the blocks of a DocumentStore, one per environment
// (document_store.h). Each block is held by one external value, tagged as
// this module's, which every instance with a document in it refers to,
// through a property keyed by a symbol of this module's own; another such
// property holds where in the block the document starts. Neither is
// enumerable, writable or configurable. Both can be read, and copied onto
// another object, so a member checks what they lead to before it reads:
// the holder must carry the tag, and the start must be one the block
// recorded. Whatever is copied where, a member reads only a document that
// the holder it found keeps alive; an object given an instance's two
// properties answers as that instance.
//
// An instance has no finalizer of its own: the runtime runs finalizers from
// the event loop, so a loop that never yields would keep every dropped
// instance's record until it does. A block's holder does have one, and is
// also watched through a weak reference, which the runtime empties during
// the collection itself: a later construction lets go of the blocks whose
// holders' references are empty. Whichever of the two comes first, that
// look or the finalizer, lets go; the other frees only what is left. A
// block goes with the last of its holders: the next document placed in a
// block shares its latest holder, or gets a new one once the collector has
// taken that.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>

#include "module/binding/result.h"
#include "package/document_store.h"
#include "package/package_document.h"

namespace packspan::binding {

// The environment's store, made on first use.
Result<package::DocumentStore*> storeOf(napi_env env);

// Gives back the blocks whose holders have been collected since the last
// call and are still waiting for their finalizers, and paces an engine
// that would not collect otherwise. Cheap when no collection has happened
// since; called before each construction of `inputSize` bytes allocates.
// Never fails: what cannot be checked now is checked later.
void reclaimCollected(napi_env env, std::size_t inputSize);

// Reports `inputSize` bytes to the collector before a large input is copied,
// so that a collection the report starts runs while the copy is checked
// and the documents dropped before it go back one construction sooner.
// Gives the bytes reported: 0 for a small input, or when the runtime refuses
// (the report is then made in full by bindInstance).
std::int64_t reportAhead(napi_env env, std::size_t inputSize);

// Takes back what reportAhead reported, when no instance is made.
void takeBack(napi_env env, std::int64_t reported);

// Holds the document's block (making a holder, and completing the report of
// its memory, of which `reportedAhead` bytes are reported already, if it
// has no live one) and defines the two properties on `self`. On failure
// they lead to no document.
Done bindInstance(napi_env env, napi_value self, package::Placed placed, std::int64_t reportedAhead);

// The document that the properties of `self`, an object, lead to, or the
// error of a receiver that is not an instance.
Result<const package::PackageDocument*> documentOf(napi_env env, napi_value self);

}  // namespace packspan::binding
