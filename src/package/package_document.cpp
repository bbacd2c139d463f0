#include "package/package_document.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "json/document.h"
#include "json/error.h"

namespace packspan::package {

namespace {

Loaded failed(const json::JsonError& error, std::string_view input) {
  std::optional<json::ErrorPlace> place;
  if (error.positioned) place = json::placeOf(error.offset, input);
  return LoadFailure{json::renderError(error, input), place};
}

constexpr std::size_t kLine = 64;

}  // namespace

Loaded PackageDocument::load(std::string_view input, DocumentStore& store) {
  // Checked before the copy: nothing of 4 GiB or more is allocated.
  if (input.size() > json::kMaxTextLength) return failed(json::tooLargeError(input.size()), {});
  constexpr std::size_t kHeader = sizeof(PackageDocument);
  // A copy in a block of its own starts on a cache line, so that the
  // reader's loads of 64 bytes never straddle two lines (up to 5% of a
  // construction from 128 KiB on); smaller ones pack as they come.
  const std::size_t lineSlack = input.size() > DocumentStore::kSharedUpTo ? kLine - 1 : 0;
  const Room room = store.reserve(lineSlack + kHeader + input.size());
  const std::size_t pad = lineSlack & (0 - reinterpret_cast<std::uintptr_t>(room.data + kHeader));
  char* const copy = room.data + pad + kHeader;
  const json::Result<json::ValidText> valid = json::copyAndValidateDocument(input, copy);
  if (!valid.ok()) {
    Loaded failure = failed(valid.error(), {copy, input.size()});
    store.cancel(room);
    return failure;
  }

  std::size_t begin = static_cast<std::size_t>(valid.value().data() - copy);
  const json::ErrorPlace start = json::placeOf(begin, {copy, input.size()});
  const std::size_t length = valid.value().size();
  std::size_t kept = input.size();
  // Whitespace around the value is kept with it (the text is a view into
  // the copy) unless it is more than the store lets a block keep unused;
  // then only the value is kept.
  if (kept - length > DocumentStore::kMaxSlack) {
    std::memmove(copy, copy + begin, length);
    begin = 0;
    kept = length;
  }
  char* const at = store.take(room, pad + kHeader + kept, pad);
  return Placed{new (at + pad) PackageDocument(length, begin, start), room.block};
}

json::ErrorPlace PackageDocument::placeInInput(std::uint64_t offset) const {
  const json::ErrorPlace inText = json::placeOf(offset, text());
  json::ErrorPlace place{startOffset_ + inText.offset, startLine_ + inText.line - 1, inText.column};
  // On the value's first line, columns go on from where the value starts.
  if (inText.line == 1) place.column = startColumn_ + inText.column - 1;
  return place;
}

}  // namespace packspan::package
