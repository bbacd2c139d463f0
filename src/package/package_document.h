// What a `Package` instance owns: its own copy of the text of one validated
// JSON value, never changed after it is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/valid_text.h"
#include "package/text_buffer.h"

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

// A loaded document, or why it did not load.
using Loaded = json::Result<std::unique_ptr<PackageDocument>, LoadFailure>;

class PackageDocument {
 public:
  // Copies `input` and validates the copy (copyAndValidateDocument): the
  // bytes kept are exactly the bytes checked, even if the caller's memory is
  // rewritten meanwhile, as a SharedArrayBuffer can be from another thread.
  [[nodiscard]] static Loaded load(std::string_view input);

  // The bytes of the top-level value, from its first to its last byte. Every
  // offset a member reports counts from text().data().
  json::ValidText text() const { return json::ValidText({bytes_.data() + begin(), length_}); }

  // Where the byte at `offset` of text() stood in the input the document was
  // loaded from: the offset there, and its line and column counted over the
  // input, the whitespace before the value included.
  json::ErrorPlace placeInInput(std::uint64_t offset) const;

  // Native memory held, for the garbage collector's accounting.
  std::size_t footprint() const { return sizeof(PackageDocument) + bytes_.capacity(); }

  PackageDocument(const PackageDocument&) = delete;
  PackageDocument& operator=(const PackageDocument&) = delete;

 private:
  PackageDocument(TextBuffer bytes, std::size_t length, json::ErrorPlace start)
      : bytes_(std::move(bytes)),
        length_(static_cast<std::uint32_t>(length)),
        startOffset_(static_cast<std::uint32_t>(start.offset)),
        startLine_(static_cast<std::uint32_t>(start.line)),
        startColumn_(static_cast<std::uint32_t>(start.column)) {}

  // Where the value starts in bytes_: a buffer of its own size holds only
  // the value, else the buffer holds the whole input.
  std::size_t begin() const { return bytes_.size() == length_ ? 0 : startOffset_; }

  // 32 bits each (a document is below 4 GiB): an instance takes no more
  // memory than it did before it kept its place in the input.
  TextBuffer bytes_;
  std::uint32_t length_;
  // The place of the value's first byte in the input.
  std::uint32_t startOffset_;
  std::uint32_t startLine_;
  std::uint32_t startColumn_;
};

}  // namespace packspan::package
