// The maps read from package documents (version manifests, string maps):
// entries in document order, each key once, a repeated key keeping its first
// position and taking the later value, as JSON.parse builds an object. Keys
// are owned strings, or views for a map whose keys outlive it.
//
// Keys are hashed with the process-keyed hashString (hash.h), so a document
// cannot be crafted to make its keys collide. Small maps are searched
// linearly and allocate no index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/hash.h"

namespace packspan::package {

class KeyIndex {
 public:
  // The position of `key` among the keys 0..size()-1 (`keyAt(i)` gives the
  // key at position i), or size() when it is new: the key is then recorded
  // at that position and the caller appends its entry.
  template <class KeyAt>
  std::size_t findOrAppend(std::string_view key, const KeyAt& keyAt) {
    if (slots_.empty()) {
      for (std::size_t i = 0; i < size_; ++i) {
        if (keyAt(i) == key) return i;
      }
      if (size_ < kLinearLimit) return size_++;
      rebuild(kLinearLimit * 4, keyAt);
    }
    const std::uint64_t hash = hashString(key);
    std::size_t at = static_cast<std::size_t>(hash) & mask();
    for (;; at = (at + 1) & mask()) {
      const Slot& slot = slots_[at];
      if (slot.position == 0) break;
      if (slot.hash == hash && keyAt(slot.position - 1) == key) return slot.position - 1;
    }
    slots_[at] = {hash, size_ + 1};
    const std::size_t position = size_++;
    if (size_ * 2 > slots_.size()) grow();
    return position;
  }

  // The position of `key`, or size() when it is not there.
  template <class KeyAt>
  std::size_t find(std::string_view key, const KeyAt& keyAt) const {
    if (slots_.empty()) {
      std::size_t i = 0;
      while (i < size_ && keyAt(i) != key) ++i;
      return i;
    }
    const std::uint64_t hash = hashString(key);
    for (std::size_t at = static_cast<std::size_t>(hash) & mask();; at = (at + 1) & mask()) {
      const Slot& slot = slots_[at];
      if (slot.position == 0) return size_;
      if (slot.hash == hash && keyAt(slot.position - 1) == key) return slot.position - 1;
    }
  }

  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kLinearLimit = 8;

  struct Slot {
    std::uint64_t hash = 0;
    std::size_t position = 0;  // one past the entry's position; 0 marks a free slot
  };

  std::size_t mask() const { return slots_.size() - 1; }

  template <class KeyAt>
  void rebuild(std::size_t capacity, const KeyAt& keyAt) {
    slots_.assign(capacity, Slot{});
    for (std::size_t i = 0; i < size_; ++i) place({hashString(keyAt(i)), i + 1});
  }

  void grow();
  void place(Slot slot);

  std::vector<Slot> slots_;  // empty while the keys are searched linearly
  std::size_t size_ = 0;
};

// `Key` is std::string (the map owns its keys) or std::string_view (the
// caller keeps the viewed bytes alive for as long as the map is used).
template <class Value, class Key = std::string>
class OrderedMap {
 public:
  using Entry = std::pair<Key, Value>;

  void insert(std::string_view key, Value value) {
    const std::size_t at = index_.findOrAppend(key, keyAt());
    if (at < entries_.size()) {
      entries_[at].second = std::move(value);
    } else {
      entries_.emplace_back(Key(key), std::move(value));
    }
  }

  // The position of `key` among entries(), or size() when it is not there.
  std::size_t find(std::string_view key) const { return index_.find(key, keyAt()); }

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  auto keyAt() const {
    return [this](std::size_t i) { return std::string_view(entries_[i].first); };
  }

  std::vector<Entry> entries_;
  KeyIndex index_;
};

}  // namespace packspan::package
