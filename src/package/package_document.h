// What a `Package` instance owns: its own copy of the text of one validated
// JSON value, never changed after it is made.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace packspan::package {

class PackageDocument;

// The outcome of loading: a document, or the rendered message of the first
// fault (its line and column counted over the whole input).
struct Loaded {
  std::unique_ptr<PackageDocument> document;
  std::string failure;
};

class PackageDocument {
 public:
  // Copies `input` and then validates the copy (validateDocument): the bytes
  // kept are exactly the bytes checked, even if the caller's memory is
  // rewritten meanwhile, as a SharedArrayBuffer can be from another thread.
  static Loaded load(std::string_view input);

  // The bytes of the top-level value, from its first to its last byte. Every
  // offset a member reports counts from text().data().
  std::string_view text() const { return {bytes_.get() + begin_, length_}; }

  // Native memory held, for the garbage collector's accounting.
  std::size_t footprint() const { return sizeof(PackageDocument) + capacity_; }

  PackageDocument(const PackageDocument&) = delete;
  PackageDocument& operator=(const PackageDocument&) = delete;

 private:
  PackageDocument(std::unique_ptr<char[]> bytes, std::size_t capacity, std::size_t begin, std::size_t length)
      : bytes_(std::move(bytes)), capacity_(capacity), begin_(begin), length_(length) {}

  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_;
  std::size_t begin_;
  std::size_t length_;
};

}  // namespace packspan::package
