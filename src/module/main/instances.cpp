#include "module/main/instances.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "module/binding/messages.h"
#include "package/text_buffer.h"

namespace packspan::binding {

namespace {

// Documents whose buffers the pool takes back are watched: once collected,
// their buffers go back to the pool and the next constructions reuse them
// while they are still in the caches, where a buffer given back to the heap
// would leave those constructions to take fresh memory. For smaller
// documents a weak reference and its look cost more than giving so little
// back early saves.
constexpr std::size_t kWatchFrom = package::TextBuffer::kReuseFrom;

// Frees the document and takes back its report.
void release(napi_env env, Instance& instance) {
  instance.document.reset();
  takeBack(env, std::exchange(instance.reported, 0));
}

// The finalizer of an instance, run by the runtime from the event loop after the
// collector has taken the object, or as the environment ends.
void finalizeInstance(napi_env env, void* data, void* /*hint*/) {
  auto* instance = static_cast<Instance*>(data);
  release(env, *instance);
  if (instance->watched) {
    instance->finalized = true;  // its watch entry frees it
  } else {
    delete instance;
  }
}

// One environment's watched instances, each with a weak reference to its
// object. References are emptied only by a collection, so the list is
// looked through at the first construction after one: a marker, an empty
// object that nothing else holds, has a weak reference too, and is gone
// once a collection has run. The copies it gave back are then in the pool
// for that very construction, which would otherwise take fresh memory and
// keep it in the pool afterwards. The list is also looked through once
// enough has been added since the last look for the look to cost little
// beside the constructions (a megabyte, or a quarter of the bytes watched,
// or half as many entries as there are), for a runtime where the marker
// cannot be made or outlives a collection.
class WatchList {
 public:
  explicit WatchList(napi_env env) : env_(env) {}

  void watch(napi_value object, Instance* instance) {
    const std::size_t size = instance->document->footprint();
    if (size < kWatchFrom) return;
    napi_ref ref = nullptr;
    if (napi_create_reference(env_, object, 0, &ref) != napi_ok) return;
    entries_.push_back({ref, instance, size});
    instance->watched = true;
    watchedBytes_ += size;
    addedBytes_ += size;
    added_ += 1;
    if (marker_ == nullptr) placeMarker();
  }

  void reclaim() {
    if (entries_.empty()) return;
    napi_handle_scope scope = nullptr;
    if (napi_open_handle_scope(env_, &scope) != napi_ok) return;
    if (!collectedSinceLook() && addedBytes_ < std::max(kLookAfterBytes, watchedBytes_ / 4) &&
        added_ < std::max(kLookAfterEntries, entries_.size() / 2)) {
      (void)napi_close_handle_scope(env_, scope);
      return;
    }
    std::size_t kept = 0;
    for (const Entry& entry : entries_) {
      Instance* const instance = entry.instance;
      if (!instance->finalized) {
        napi_value object = nullptr;
        if (napi_get_reference_value(env_, entry.ref, &object) != napi_ok || object != nullptr) {
          entries_[kept++] = entry;
          continue;
        }
        // Collected; its finalizer waits for the event loop.
        release(env_, *instance);
      }
      (void)napi_delete_reference(env_, entry.ref);
      watchedBytes_ -= entry.size;
      if (instance->finalized) {
        delete instance;
      } else {
        instance->watched = false;  // its finalizer frees it
      }
    }
    entries_.resize(kept);
    placeMarker();
    (void)napi_close_handle_scope(env_, scope);
    addedBytes_ = 0;
    added_ = 0;
  }

  // The environment ends: the references go, and each instance is left to
  // its finalizer, which the runtime runs for every object it still wraps.
  void close() {
    if (marker_ != nullptr) (void)napi_delete_reference(env_, std::exchange(marker_, nullptr));
    for (const Entry& entry : entries_) {
      (void)napi_delete_reference(env_, entry.ref);
      if (entry.instance->finalized) {
        delete entry.instance;
      } else {
        entry.instance->watched = false;
      }
    }
    entries_.clear();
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
  static constexpr std::size_t kLookAfterEntries = 64;

  struct Entry {
    napi_ref ref;
    Instance* instance;
    std::size_t size;  // its footprint when it was added
  };

  napi_env env_;
  std::vector<Entry> entries_;
  napi_ref marker_ = nullptr;     // weak; emptied by the next collection
  std::size_t watchedBytes_ = 0;  // of the entries
  std::size_t addedBytes_ = 0;    // since the last look
  std::size_t added_ = 0;         // entries since the last look
};

void closeWatchList(void* arg) {
  auto* list = static_cast<WatchList*>(arg);
  list->close();
  delete list;
}

// The environment's list, made on first use and freed by a cleanup hook,
// which the runtime runs before it finalizes what the environment still
// wraps. Null when the runtime refuses either step: nothing is watched then.
WatchList* watchListOf(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  if (data != nullptr) return static_cast<WatchList*>(data);
  auto list = std::make_unique<WatchList>(env);
  if (napi_add_env_cleanup_hook(env, closeWatchList, list.get()) != napi_ok) return nullptr;
  if (napi_set_instance_data(env, list.get(), nullptr, nullptr) != napi_ok) {
    (void)napi_remove_env_cleanup_hook(env, closeWatchList, list.get());
    return nullptr;
  }
  return list.release();
}

}  // namespace

void reclaimCollected(napi_env env) {
  if (WatchList* list = watchListOf(env)) list->reclaim();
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

Done bindInstance(napi_env env, napi_value self, const napi_type_tag& tag,
                  std::unique_ptr<package::PackageDocument> document, std::int64_t reportedAhead) {
  auto instance = std::make_unique<Instance>(std::move(document));
  instance->reported = reportedAhead;
  // The copied text lives outside the JavaScript heap, and a small object
  // holding megabytes would give the collector no reason to run: its size
  // is reported.
  const auto size = static_cast<std::int64_t>(instance->document->footprint());
  if (size != reportedAhead) {
    std::int64_t total = 0;
    const napi_status reported = napi_adjust_external_memory(env, size - reportedAhead, &total);
    if (reported != napi_ok) {
      release(env, *instance);
      return ModuleError{reported, messages::kReportMemory};
    }
    instance->reported = size;
  }
  napi_status status = napi_type_tag_object(env, self, &tag);
  const char* failure = messages::kTagInstance;
  if (status == napi_ok) {
    status = napi_wrap(env, self, instance.get(), finalizeInstance, nullptr, nullptr);
    failure = messages::kWrapInstance;
  }
  if (status != napi_ok) {
    release(env, *instance);
    return ModuleError{status, failure};
  }
  Instance* const bound = instance.release();  // owned by the finalizer now
  if (WatchList* list = watchListOf(env)) list->watch(self, bound);
  return {};
}

}  // namespace packspan::binding
