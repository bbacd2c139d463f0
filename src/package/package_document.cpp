#include "package/package_document.h"

#include <cstring>

#include "json/error.h"
#include "package/document.h"

namespace packspan::package {

namespace {

// Whitespace around the value is kept in the buffer (the text is a view into
// it) unless it adds more than this; then the value moves to a buffer of its
// own size.
constexpr std::size_t kMaxKeptPadding = 4096;

Loaded failed(const json::JsonError& error, std::string_view input) { return {nullptr, json::renderError(error, input)}; }

}  // namespace

Loaded PackageDocument::load(std::string_view input) {
  // Checked before the copy: nothing of 4 GiB or more is allocated.
  if (input.size() > json::kMaxTextLength) return failed(json::tooLargeError(input.size()), {});
  TextBuffer bytes(input.size());
  const std::string_view copy(bytes.data(), input.size());
  DocumentRange range;
  if (std::optional<json::JsonError> error = copyAndValidateDocument(input, bytes.data(), range)) {
    return failed(*error, copy);
  }

  std::size_t begin = range.begin;
  const std::size_t length = range.end - range.begin;
  if (input.size() - length > kMaxKeptPadding) {
    TextBuffer exact(length);
    std::memcpy(exact.data(), bytes.data() + begin, length);
    bytes = std::move(exact);
    begin = 0;
  }
  return {std::unique_ptr<PackageDocument>(new PackageDocument(std::move(bytes), begin, length)), {}};
}

}  // namespace packspan::package
