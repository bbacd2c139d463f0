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
  std::size_t capacity = input.size();
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  if (capacity != 0) std::memcpy(bytes.get(), input.data(), capacity);
  const std::string_view copy(bytes.get(), capacity);

  DocumentRange range;
  if (std::optional<json::JsonError> error = validateDocument(copy, range)) return failed(*error, copy);

  std::size_t begin = range.begin;
  const std::size_t length = range.end - range.begin;
  if (capacity - length > kMaxKeptPadding) {
    auto exact = std::make_unique_for_overwrite<char[]>(length);
    std::memcpy(exact.get(), bytes.get() + begin, length);
    bytes = std::move(exact);
    capacity = length;
    begin = 0;
  }
  return {std::unique_ptr<PackageDocument>(new PackageDocument(std::move(bytes), capacity, begin, length)), {}};
}

}  // namespace packspan::package
