#include "package/package_document.h"

#include <cstring>

#include "json/document.h"
#include "json/error.h"

namespace packspan::package {

namespace {

// Whitespace around the value is kept in the buffer (the text is a view into
// it) unless it adds more than this; then the value moves to a buffer of its
// own size.
constexpr std::size_t kMaxKeptPadding = 4096;

Loaded failed(const json::JsonError& error, std::string_view input) {
  std::optional<json::ErrorPlace> place;
  if (error.positioned) place = json::placeOf(error.offset, input);
  return LoadFailure{json::renderError(error, input), place};
}

}  // namespace

Loaded PackageDocument::load(std::string_view input) {
  // Checked before the copy: nothing of 4 GiB or more is allocated.
  if (input.size() > json::kMaxTextLength) return failed(json::tooLargeError(input.size()), {});
  TextBuffer bytes(input.size());
  const std::string_view copy(bytes.data(), input.size());
  const json::Result<json::ValidText> valid = json::copyAndValidateDocument(input, bytes.data());
  if (!valid.ok()) return failed(valid.error(), copy);

  const auto begin = static_cast<std::size_t>(valid.value().data() - bytes.data());
  const json::ErrorPlace start = json::placeOf(begin, copy);
  const std::size_t length = valid.value().size();
  if (input.size() - length > kMaxKeptPadding) {
    TextBuffer exact(length);
    std::memcpy(exact.data(), bytes.data() + begin, length);
    bytes = std::move(exact);
  }
  return std::unique_ptr<PackageDocument>(new PackageDocument(std::move(bytes), length, start));
}

json::ErrorPlace PackageDocument::placeInInput(std::uint64_t offset) const {
  const json::ErrorPlace inText = json::placeOf(offset, text());
  json::ErrorPlace place{startOffset_ + inText.offset, startLine_ + inText.line - 1, inText.column};
  // On the value's first line, columns go on from where the value starts.
  if (inText.line == 1) place.column = startColumn_ + inText.column - 1;
  return place;
}

}  // namespace packspan::package
