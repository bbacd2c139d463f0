// What a `Package` instance refers to: a copy of the text of one validated
// JSON value, never changed after it is made, placed in a block of a
// DocumentStore right after this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/valid_text.h"
#include "package/document_store.h"

namespace packspan::package {

class PackageDocument;

// Why a document did not load: the rendered message of the first fault (its
// line and column counted over the whole input) and, when it has a
// position, where it stands in the input. Rendered at once, over the copy
// that was checked, because the caller's bytes may change afterwards.
struct LoadFailure {
  std::string message;
  std::optional<json::ErrorPlace> place;
};

// A loaded document and the block it is in.
struct Placed {
  const PackageDocument* document;
  DocumentBlock* block;
};

// A loaded document, or why it did not load.
using Loaded = json::Result<Placed, LoadFailure>;

class alignas(DocumentStore::kAlign) PackageDocument {
 public:
  // Copies `input` into room of `store` and validates the copy
  // (copyAndValidateDocument): the bytes kept are exactly the bytes checked,
  // even if the caller's memory is rewritten meanwhile, as a
  // SharedArrayBuffer can be from another thread. Nothing is taken from the
  // store when the input is refused.
  [[nodiscard]] static Loaded load(std::string_view input, DocumentStore& store);

  // The bytes of the top-level value, from its first to its last byte. Every
  // offset a member reports counts from text().data().
  json::ValidText text() const { return json::ValidText({reinterpret_cast<const char*>(this + 1) + begin_, length_}); }

  // Where the byte at `offset` of text() stood in the input the document was
  // loaded from: the offset there, and its line and column counted over the
  // input, the whitespace before the value included.
  json::ErrorPlace placeInInput(std::uint64_t offset) const;

  PackageDocument(const PackageDocument&) = delete;
  PackageDocument& operator=(const PackageDocument&) = delete;

 private:
  PackageDocument(std::size_t length, std::size_t begin, json::ErrorPlace start)
      : length_(static_cast<std::uint32_t>(length)),
        begin_(static_cast<std::uint32_t>(begin)),
        startOffset_(static_cast<std::uint32_t>(start.offset)),
        startLine_(static_cast<std::uint32_t>(start.line)),
        startColumn_(static_cast<std::uint32_t>(start.column)) {}

  // 32 bits each: a document is below 4 GiB.
  std::uint32_t length_;
  // Where the value starts in the bytes after the header: the whole input
  // is kept there, unless the whitespace around the value is more than a
  // little, and then only the value.
  std::uint32_t begin_;
  // The place of the value's first byte in the input.
  std::uint32_t startOffset_;
  std::uint32_t startLine_;
  std::uint32_t startColumn_;
};

}  // namespace packspan::package
