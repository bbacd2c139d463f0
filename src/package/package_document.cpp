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

Loaded failed(const json::JsonError& error, std::string_view input) {
  std::optional<json::ErrorPlace> place;
  if (error.positioned) place = json::placeOf(error.offset, input);
  return {nullptr, json::renderError(error, input), place};
}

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

  const json::ErrorPlace start = json::placeOf(range.begin, copy);
  std::size_t begin = range.begin;
  const std::size_t length = range.end - range.begin;
  if (input.size() - length > kMaxKeptPadding) {
    TextBuffer exact(length);
    std::memcpy(exact.data(), bytes.data() + begin, length);
    bytes = std::move(exact);
    begin = 0;
  }
  return {std::unique_ptr<PackageDocument>(new PackageDocument(std::move(bytes), begin, length, start)), {}, {}};
}

json::ErrorPlace PackageDocument::placeInInput(std::uint64_t offset) const {
  const json::ErrorPlace inText = json::placeOf(offset, text());
  json::ErrorPlace place{start_.offset + inText.offset, start_.line + inText.line - 1, inText.column};
  // On the value's first line, columns go on from where the value starts.
  if (inText.line == 1) place.column = start_.column + inText.column - 1;
  return place;
}

}  // namespace packspan::package
