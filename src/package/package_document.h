// What a `Package` instance owns: its own copy of the text of one validated
// JSON value, never changed after it is made.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "package/text_buffer.h"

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
  // Copies `input` and validates the copy (copyAndValidateDocument): the
  // bytes kept are exactly the bytes checked, even if the caller's memory is
  // rewritten meanwhile, as a SharedArrayBuffer can be from another thread.
  static Loaded load(std::string_view input);

  // The bytes of the top-level value, from its first to its last byte. Every
  // offset a member reports counts from text().data().
  std::string_view text() const { return {bytes_.data() + begin_, length_}; }

  // Native memory held, for the garbage collector's accounting.
  std::size_t footprint() const { return sizeof(PackageDocument) + bytes_.capacity(); }

  PackageDocument(const PackageDocument&) = delete;
  PackageDocument& operator=(const PackageDocument&) = delete;

 private:
  PackageDocument(TextBuffer bytes, std::size_t begin, std::size_t length)
      : bytes_(std::move(bytes)), begin_(begin), length_(length) {}

  TextBuffer bytes_;
  std::size_t begin_;
  std::size_t length_;
};

}  // namespace packspan::package
