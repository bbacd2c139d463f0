#include "json/document.h"

#include <cstring>

#include "json/fast_skip.h"
#include "json/utf8.h"

namespace packspan::json {

// The one maker of a ValidText from bytes it has checked.
struct Validation {
  static ValidText accept(std::string_view value) { return ValidText(value); }
};

namespace {

// Below this, the copy is made first: it costs little, and the reader's
// token-by-token start suits small documents better.
constexpr std::size_t kCopyWhileReadingFrom = std::size_t{64} << 10;
// Copied first, to find where the value starts.
constexpr std::size_t kFirstBytes = 4096;

// The rest of the checks of validateDocument once the value [begin, end)
// of `copy` is known to be well-formed and its first `ascii` bytes ASCII
// (the whitespace before the value, and the value's bytes up to the first
// that is not, or all of them). When the value is ASCII, so is all of the
// text once the bytes after it are whitespace.
json::Result<ValidText> checkAround(std::string_view copy, std::size_t begin, std::size_t end, std::size_t ascii) {
  json::Scanner s(copy);
  s.seek(end);
  s.skipWhitespace();
  if (!s.atEnd()) return json::JsonError::at(json::ErrorKind::TrailingCharacters, s.pos());
  const std::size_t bad = ascii >= end ? copy.size() : ascii + json::fastFindInvalidUtf8(copy.substr(ascii));
  if (bad < copy.size()) return json::JsonError::at(json::ErrorKind::InvalidUtf8, bad);
  return Validation::accept(copy.substr(begin, end - begin));
}

}  // namespace

json::Result<ValidText> copyAndValidateDocument(std::string_view input, char* to) {
  const std::size_t size = input.size();
  const std::string_view copy(to, size);
  if (size < kCopyWhileReadingFrom || size > json::kMaxTextLength) {
    if (size != 0) std::memcpy(to, input.data(), size);
    return validateDocument(copy);
  }
  // The whitespace before the value and its first byte, in the copy.
  const std::size_t first = size < kFirstBytes ? size : kFirstBytes;
  std::memcpy(to, input.data(), first);
  std::size_t begin = 0;
  while (begin < first && json::isWhitespace(to[begin])) ++begin;
  if (begin == first || (to[begin] != '{' && to[begin] != '[')) {
    std::memcpy(to + first, input.data() + first, size - first);
    return validateDocument(copy);
  }
  std::size_t ascii = 0;
  const char* after = json::fastCopySkipContainer(input.data() + begin, to + begin, size - begin, first - begin,
                                                  json::kCopyAhead, &ascii);
  // A fault is found again, with its offset and kind, in the whole copy.
  if (after == nullptr) return validateDocument(copy);
  return checkAround(copy, begin, static_cast<std::size_t>(after - to), begin + ascii);
}

json::Result<ValidText> validateDocument(std::string_view input) {
  if (input.size() > json::kMaxTextLength) return json::tooLargeError(input.size());
  json::Scanner s(input);
  std::size_t begin = 0;
  if (!s.skipValue(&begin)) return s.takeError();
  const std::size_t end = s.pos();
  s.skipWhitespace();
  if (!s.atEnd()) return json::JsonError::at(json::ErrorKind::TrailingCharacters, s.pos());
  const std::size_t bad = json::fastFindInvalidUtf8(input);
  if (bad < input.size()) return json::JsonError::at(json::ErrorKind::InvalidUtf8, bad);
  return Validation::accept(input.substr(begin, end - begin));
}

std::optional<std::string_view> lookupField(std::string_view document, std::string_view key) {
  std::optional<std::string_view> found;
  forEachMember(document, [&](std::string_view name, std::string_view value) {
    if (name != key) return true;
    found = value;
    return false;
  });
  return found;
}

std::optional<std::string> stringContent(std::string_view raw) {
  if (json::kindOf(raw) != json::ValueKind::String) return std::nullopt;
  std::string out;
  json::decodeEscapes(raw.substr(1, raw.size() - 2), out);
  return out;
}

}  // namespace packspan::json
