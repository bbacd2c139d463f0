#include "module/main/instances.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "module/binding/environment.h"
#include "module/binding/messages.h"
#include "package/text_buffer.h"

// libuv's, exported by the runtime: the time of the event loop's current
// turn.
extern "C" std::uint64_t uv_now(const uv_loop_s* loop);

namespace packspan::binding {

namespace {

class HolderNumbers;

// What holds one block on the runtime's side: the finalizer data of the
// block's external value.
struct Holder {
  explicit Holder(package::DocumentBlock* b) : block(b) {}

  HolderNumbers* numbers = nullptr;  // while it has a number
  std::uint32_t number = 0;

  package::DocumentBlock* block;  // null once it has let go
  napi_ref ref = nullptr;         // weak, to the external value, while it is watched
  std::size_t size = 0;           // the block's bytes when it was watched
  bool watched = false;           // an entry of the watch list points here
  bool finalized = false;         // the runtime's finalizer ran while it was watched
};

// The holders of one environment by number. A holder's external value
// carries its number, not its address: an instance's properties can be read
// and set on other objects, with values of other modules' too, so the value
// found there is looked up here, and a number this table never gave, or
// gave to a holder that is gone, leads nowhere.
class HolderNumbers {
 public:
  // Numbers `holder`; gives the value its external value carries.
  void* add(Holder* holder) {
    std::uint32_t number = 0;
    if (free_.empty()) {
      number = static_cast<std::uint32_t>(holders_.size());
      holders_.push_back(holder);
    } else {
      number = free_.back();
      free_.pop_back();
      holders_[number] = holder;
    }
    holder->numbers = this;
    holder->number = number;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(number) + 1);
  }

  // The holder that `data` numbers, or null.
  Holder* find(const void* data) const {
    const auto n = reinterpret_cast<std::uintptr_t>(data);
    return n != 0 && n <= holders_.size() ? holders_[n - 1] : nullptr;
  }

  void remove(Holder* holder) {
    holders_[holder->number] = nullptr;
    free_.push_back(holder->number);
    holder->numbers = nullptr;
  }

  // The environment ends; holders left to their finalizers keep no number.
  void close() {
    for (Holder* holder : holders_) {
      if (holder != nullptr) holder->numbers = nullptr;
    }
    holders_.clear();
    free_.clear();
  }

 private:
  std::vector<Holder*> holders_;  // by number
  std::vector<std::uint32_t> free_;
};

void dispose(Holder* holder) {
  if (holder->numbers != nullptr) holder->numbers->remove(holder);
  delete holder;
}

// Lets go of the block; with the last holder, the block is freed and its
// report taken back.
void release(napi_env env, Holder& holder) {
  package::DocumentBlock* const block = std::exchange(holder.block, nullptr);
  if (block == nullptr) return;
  if (block->holder == &holder) block->holder = nullptr;
  const std::int64_t reported = block->reported;
  if (package::DocumentStore::letGo(block)) takeBack(env, reported);
}

// The finalizer of a holder, run by the runtime from the event loop after
// the collector has taken it, or as the environment ends.
void finalizeBlock(napi_env env, void* /*data*/, void* hint) {
  auto* holder = static_cast<Holder*>(hint);
  release(env, *holder);
  if (holder->watched) {
    holder->finalized = true;  // its watch entry frees it
  } else {
    dispose(holder);
  }
}

// One environment's documents: the store, the holders of its blocks watched
// through their references, and the keys of the two properties.
//
// References are emptied only by a collection, so the list is looked
// through at the first construction after one: a marker, an empty object
// that nothing else holds, has a weak reference too, and is gone once a
// collection has run. The blocks it gave back are then in the pool for that
// very construction, which would otherwise take fresh memory. The list is
// also looked through once enough has been added since the last look for
// the look to cost little beside the constructions (a megabyte, or a quarter
// of the bytes watched, or half as many entries as there are), for a runtime
// where the marker cannot be made or outlives a collection.
class Documents {
 public:
  explicit Documents(napi_env env) : env_(env) {}

  package::DocumentStore store;
  HolderNumbers numbers;
  napi_ref documentKey = nullptr;
  napi_ref blockKey = nullptr;

  // Watches the holder through `ref`, a weak reference.
  void watch(Holder* holder, napi_ref ref) {
    holder->ref = ref;
    holder->watched = true;
    holder->size = holder->block->capacity();
    entries_.push_back(holder);
    const std::size_t size = holder->size;
    watchedBytes_ += size;
    addedBytes_ += size;
    added_ += 1;
    if (marker_ == nullptr) placeMarker();
  }

  // In the scope of a constructor call, which holds the one handle a look
  // at the marker makes; the look through the list opens its own.
  void reclaim() {
    if (entries_.empty()) return;
    const bool collected = collectedSinceLook();
    if (collected) placedSinceCollection_ = owed_ = 0;
    if (!collected && addedBytes_ < std::max(kLookAfterBytes, watchedBytes_ / 4) &&
        added_ < std::max(kLookAfterEntries, entries_.size() / 2)) {
      return;
    }
    napi_handle_scope scope = nullptr;
    if (napi_open_handle_scope(env_, &scope) != napi_ok) return;
    std::size_t kept = 0;
    for (Holder* holder : entries_) {
      if (!holder->finalized) {
        napi_value value = nullptr;
        if (napi_get_reference_value(env_, holder->ref, &value) != napi_ok || value != nullptr) {
          entries_[kept++] = holder;
          continue;
        }
        // Collected; its finalizer waits for the event loop.
        release(env_, *holder);
      }
      watchedBytes_ -= holder->size;
      (void)napi_delete_reference(env_, std::exchange(holder->ref, nullptr));
      if (holder->finalized) {
        dispose(holder);
      } else {
        holder->watched = false;  // its finalizer frees it
      }
    }
    entries_.resize(kept);
    placeMarker();
    (void)napi_close_handle_scope(env_, scope);
    addedBytes_ = 0;
    added_ = 0;
  }

  // Before a construction of `size` bytes. The collector starts a full
  // collection once the memory reported has grown by 64 MB, and in a loop
  // that never yields the documents made while it runs add more; an engine
  // before V8 11 (Node.js 18) finishes no collection in such a loop at all
  // until what is reported reaches half its heap limit. So once kPaceFrom
  // bytes have been placed with no collection seen, constructions also
  // leave garbage on the JavaScript heap, as a JSON.parse would leave
  // objects. An engine that collects on reports needs only a nudge: an
  // eighth of the bytes placed, as strings of 4 to 64 KiB in the young
  // generation, whose collections cost far less than full ones and take
  // the instances dropped at once (a sixteenth left documents of 400 KB
  // to the full collections on Node.js 22 and later, at twice the peak).
  // A document of 2 MiB or more leaves a 32nd of its size: with less, a
  // collection now and then comes a dozen documents late, and the copies
  // kept for reuse then hold the peak that high for the rest of the loop.
  // An older engine keeps the holders of those instances (its scavenges
  // hold on to weakly referenced external values), and is given a string of
  // an eighth of the document's size, which starts the full collections
  // that take them. Either leaves at most kGarbageUpTo a construction.
  void pace(std::size_t size) {
    // A loop that yields gives the runtime its turns: the collections that
    // reports start, and the finalizers. Only what is placed within one
    // turn counts. The loop's clock moves only between turns (in
    // milliseconds), so a loop that never yields is never taken for one that
    // does, and one that yields is seen to long before kPaceFrom.
    if (loop_ != nullptr) {
      const std::uint64_t turn = uv_now(loop_);
      if (turn != turn_) {
        turn_ = turn;
        placedSinceCollection_ = owed_ = 0;
      }
    }
    placedSinceCollection_ += size;
    if (placedSinceCollection_ < (collectsOnReports_ ? kPaceFrom : kPaceFrom / 2)) return;
    std::size_t garbage = size / 8;
    if (collectsOnReports_) {
      owed_ += size / 8;
      if (owed_ < kNudgeFrom) return;
      garbage = std::min(std::exchange(owed_, 0), std::max(kNudgeUpTo, size / kNudgeShare));
    }
    garbage = std::min(garbage, kGarbageUpTo);
    // Zeros that are never written: the pages they take are the kernel's
    // one page of zeros.
    static const char kZeros[kGarbageUpTo] = {};
    napi_handle_scope scope = nullptr;
    if (napi_open_handle_scope(env_, &scope) != napi_ok) return;
    napi_value string = nullptr;
    (void)napi_create_string_latin1(env_, kZeros, garbage, &string);
    (void)napi_close_handle_scope(env_, scope);
  }

  // Whether the engine finishes the collections that reports start.
  void setCollectsOnReports(bool collects) { collectsOnReports_ = collects; }

  // The environment's event loop, whose turns pacing watches, if any.
  void setLoop(uv_loop_s* loop) {
    loop_ = loop;
    if (loop_ != nullptr) turn_ = uv_now(loop_);
  }

  // The environment ends: the references go, and each holder is left to its
  // finalizer, which the runtime runs for every external value it still
  // has; the store leaves those blocks to them.
  void close() {
    if (marker_ != nullptr) (void)napi_delete_reference(env_, std::exchange(marker_, nullptr));
    for (Holder* holder : entries_) {
      (void)napi_delete_reference(env_, std::exchange(holder->ref, nullptr));
      if (holder->finalized) {
        dispose(holder);
      } else {
        holder->watched = false;
      }
    }
    entries_.clear();
    numbers.close();
    if (documentKey != nullptr) (void)napi_delete_reference(env_, std::exchange(documentKey, nullptr));
    if (blockKey != nullptr) (void)napi_delete_reference(env_, std::exchange(blockKey, nullptr));
  }

 private:
  // Whether the marker is gone (in a handle scope). Without a marker, as
  // when the runtime refused one, only the amounts added decide.
  bool collectedSinceLook() {
    if (marker_ == nullptr) return false;
    napi_value object = nullptr;
    return napi_get_reference_value(env_, marker_, &object) == napi_ok && object == nullptr;
  }

  // A marker for the next collection, unless the one placed is still there.
  void placeMarker() {
    if (marker_ != nullptr) {
      if (!collectedSinceLook()) return;
      (void)napi_delete_reference(env_, std::exchange(marker_, nullptr));
    }
    napi_value object = nullptr;
    if (napi_create_object(env_, &object) != napi_ok) return;
    napi_ref ref = nullptr;
    if (napi_create_reference(env_, object, 0, &ref) == napi_ok) marker_ = ref;
  }

  static constexpr std::size_t kLookAfterBytes = std::size_t{1} << 20;
  static constexpr std::size_t kPaceFrom = std::size_t{32} << 20;
  static constexpr std::size_t kNudgeFrom = std::size_t{4} << 10;
  static constexpr std::size_t kNudgeUpTo = std::size_t{64} << 10;
  static constexpr std::size_t kNudgeShare = 32;
  static constexpr std::size_t kGarbageUpTo = std::size_t{1} << 20;
  static constexpr std::size_t kLookAfterEntries = 64;

  napi_env env_;
  std::vector<Holder*> entries_;
  napi_ref marker_ = nullptr;     // weak; emptied by the next collection
  std::size_t watchedBytes_ = 0;  // of the entries
  std::size_t addedBytes_ = 0;    // since the last look
  std::size_t added_ = 0;         // entries since the last look
  std::size_t placedSinceCollection_ = 0;
  std::size_t owed_ = 0;  // garbage not yet made
  bool collectsOnReports_ = true;
  uv_loop_s* loop_ = nullptr;
  std::uint64_t turn_ = 0;  // the loop's time at the last construction
};

void closeDocuments(void* arg) {
  auto* documents = static_cast<Documents*>(arg);
  documents->close();
  delete documents;
}

// The first major version of Node.js whose engine (V8 11) finishes the
// collections that reported memory starts, even in a loop that never yields.
constexpr std::uint32_t kCollectsOnReportsFrom = 20;

Result<napi_ref> newKey(napi_env env) {
  napi_value symbol = nullptr;
  PACKSPAN_TRY(check(napi_create_symbol(env, nullptr, &symbol), messages::kWrapInstance));
  napi_ref ref = nullptr;
  PACKSPAN_TRY(check(napi_create_reference(env, symbol, 1, &ref), messages::kWrapInstance));
  return ref;
}

// The environment's documents, made on first use and kept in the
// environment's record (binding/environment.h), which frees them as the
// environment ends, before the runtime finalizes what it still holds.
Result<Documents*> documentsOf(napi_env env) {
  Environment* const environment = environmentOf(env);
  if (environment == nullptr) return ModuleError{napi_generic_failure, messages::kWrapInstance};
  if (void* state = environment->addonState(); state != nullptr) return static_cast<Documents*>(state);
  auto documents = std::make_unique<Documents>(env);
  Result<napi_ref> documentKey = newKey(env);
  if (!documentKey.ok()) return std::move(documentKey.error());
  documents->documentKey = documentKey.value();
  Result<napi_ref> blockKey = newKey(env);
  if (!blockKey.ok()) {
    documents->close();
    return std::move(blockKey.error());
  }
  documents->blockKey = blockKey.value();
  const napi_node_version* version = nullptr;
  if (napi_get_node_version(env, &version) == napi_ok)
    documents->setCollectsOnReports(version->major >= kCollectsOnReportsFrom);
  uv_loop_s* loop = nullptr;
  if (napi_get_uv_event_loop(env, &loop) == napi_ok) documents->setLoop(loop);
  environment->keepAddonState(documents.get(), closeDocuments);
  return documents.release();
}

// The environment's documents, if any were made.
Documents* madeDocumentsOf(napi_env env) {
  const Environment* const environment = environmentOf(env);
  return environment != nullptr ? static_cast<Documents*>(environment->addonState()) : nullptr;
}

// Makes a holder of `block`, reporting the block's memory if no holder did
// yet (`reportedAhead` bytes of it are reported already), and watches it.
// Gives the holder's value.
Result<napi_value> holdBlock(napi_env env, Documents& documents, package::DocumentBlock* block,
                             std::int64_t reportedAhead) {
  block->hold();
  auto holder = std::make_unique<Holder>(block);
  if (block->reported == 0) {
    // The blocks live outside the JavaScript heap, and a small object
    // holding megabytes would give the collector no reason to run: their
    // size is reported.
    const auto size = static_cast<std::int64_t>(block->capacity());
    if (size != reportedAhead) {
      std::int64_t total = 0;
      const napi_status reported = napi_adjust_external_memory(env, size - reportedAhead, &total);
      if (reported != napi_ok) {
        takeBack(env, reportedAhead);
        release(env, *holder);
        return ModuleError{reported, messages::kReportMemory};
      }
    }
    block->reported = size;
  } else {
    takeBack(env, reportedAhead);
  }
  napi_value value = nullptr;
  void* const number = documents.numbers.add(holder.get());
  const napi_status made = napi_create_external(env, number, finalizeBlock, holder.get(), &value);
  if (made != napi_ok) {
    release(env, *holder);
    documents.numbers.remove(holder.get());
    return ModuleError{made, messages::kWrapInstance};
  }
  Holder* const held = holder.release();  // owned by the finalizer now
  block->holder = held;
  // Unwatched, it goes with its finalizer alone.
  napi_ref ref = nullptr;
  if (napi_create_reference(env, value, 0, &ref) == napi_ok) documents.watch(held, ref);
  return value;
}

}  // namespace

Result<package::DocumentStore*> storeOf(napi_env env) {
  PACKSPAN_TRY_ASSIGN(Documents * documents, documentsOf(env));
  return &documents->store;
}

void reclaimCollected(napi_env env, std::size_t inputSize) {
  Documents* const documents = madeDocumentsOf(env);
  if (documents == nullptr) return;
  documents->reclaim();
  documents->pace(inputSize);
}

std::int64_t reportAhead(napi_env env, std::size_t inputSize) {
  if (inputSize < package::TextBuffer::kReuseFrom) return 0;
  const auto size = static_cast<std::int64_t>(inputSize);
  std::int64_t total = 0;
  return napi_adjust_external_memory(env, size, &total) == napi_ok ? size : 0;
}

// Nobody to report a failure to: it only leaves the runtime's estimate high.
void takeBack(napi_env env, std::int64_t reported) {
  std::int64_t total = 0;
  if (reported != 0) (void)napi_adjust_external_memory(env, -reported, &total);
}

Done bindInstance(napi_env env, napi_value self, package::Placed placed, std::int64_t reportedAhead) {
  PACKSPAN_TRY_ASSIGN(Documents * documents, documentsOf(env));
  // The block's latest holder, unless the collector has taken it.
  napi_value block = nullptr;
  if (auto* holder = static_cast<Holder*>(placed.block->holder); holder != nullptr && holder->ref != nullptr) {
    PACKSPAN_TRY(check(napi_get_reference_value(env, holder->ref, &block), messages::kWrapInstance));
  }
  if (block != nullptr) {
    takeBack(env, reportedAhead);
  } else {
    PACKSPAN_TRY_ASSIGN(block, holdBlock(env, *documents, placed.block, reportedAhead));
  }
  const auto start = static_cast<std::uint32_t>(reinterpret_cast<const char*>(placed.document) - placed.block->data());
  napi_value document = nullptr;
  napi_value documentKey = nullptr;
  napi_value blockKey = nullptr;
  PACKSPAN_TRY(check(napi_create_uint32(env, start, &document), messages::kWrapInstance));
  PACKSPAN_TRY(check(napi_get_reference_value(env, documents->documentKey, &documentKey), messages::kWrapInstance));
  PACKSPAN_TRY(check(napi_get_reference_value(env, documents->blockKey, &blockKey), messages::kWrapInstance));
  // Read-only, hidden from enumeration and never redefined: defined as own
  // properties, past any setter a prototype may have for the keys.
  const napi_property_descriptor properties[] = {
      {nullptr, blockKey, nullptr, nullptr, nullptr, block, napi_default, nullptr},
      {nullptr, documentKey, nullptr, nullptr, nullptr, document, napi_default, nullptr},
  };
  PACKSPAN_TRY(check(napi_define_properties(env, self, std::size(properties), properties), messages::kWrapInstance));
  return {};
}

Result<const package::PackageDocument*> documentOf(napi_env env, napi_value self) {
  const Documents* const documents = madeDocumentsOf(env);
  if (documents == nullptr) return invalidArg(messages::kUnwrapPackage);
  napi_value key = nullptr;
  napi_value value = nullptr;
  PACKSPAN_TRY(check(napi_get_reference_value(env, documents->blockKey, &key), messages::kUnwrapPackage));
  PACKSPAN_TRY(check(napi_get_property(env, self, key, &value), messages::kUnwrapPackage));
  void* number = nullptr;
  if (napi_get_value_external(env, value, &number) != napi_ok) return invalidArg(messages::kUnwrapPackage);
  const Holder* const holder = documents->numbers.find(number);
  PACKSPAN_TRY(check(napi_get_reference_value(env, documents->documentKey, &key), messages::kUnwrapPackage));
  PACKSPAN_TRY(check(napi_get_property(env, self, key, &value), messages::kUnwrapPackage));
  std::uint32_t start = 0;
  if (napi_get_value_uint32(env, value, &start) != napi_ok) return invalidArg(messages::kUnwrapPackage);
  // A holder that has not let go has its block; the start must be one of
  // the block's own.
  if (holder == nullptr || holder->block == nullptr || !holder->block->holdsDocumentAt(start))
    return invalidArg(messages::kUnwrapPackage);
  return reinterpret_cast<const package::PackageDocument*>(holder->block->data() + start);
}

}  // namespace packspan::binding
