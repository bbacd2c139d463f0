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
  // The value is well-formed, and its bytes up to begin + ascii are ASCII
  // (with the whitespace before it): only the rest needs the UTF-8 check.
  const auto end = static_cast<std::size_t>(after - to);
  if (Status tail = checkAfterValue(copy, end, begin + ascii); !tail.ok()) return std::move(tail).error();
  return Validation::accept(copy.substr(begin, end - begin));
}

json::Result<ValidText> validateDocument(std::string_view input) {
  if (input.size() > json::kMaxTextLength) return json::tooLargeError(input.size());
  json::Scanner s(input);
  std::size_t begin = 0;
  if (!s.skipValue(&begin)) return s.takeError();
  const std::size_t end = s.pos();
  if (Status tail = checkAfterValue(input, end); !tail.ok()) return std::move(tail).error();
  return Validation::accept(input.substr(begin, end - begin));
}

Status checkAfterValue(std::string_view text, std::size_t end, std::size_t checked) {
  Scanner s(text);
  s.seek(end);
  s.skipWhitespace();
  if (!s.atEnd()) return JsonError::at(ErrorKind::TrailingCharacters, s.pos());
  // Once the value's own bytes are checked, the whitespace after it is too.
  if (checked >= end) return {};
  const std::size_t bad = checked + fastFindInvalidUtf8(text.substr(checked));
  if (bad < text.size()) return JsonError::at(ErrorKind::InvalidUtf8, bad);
  return {};
}

std::optional<std::string_view> lookupField(std::string_view document, std::string_view key) {
  return firstMember<CheckedPass>(document, key);
}

std::optional<std::string> stringContent(std::string_view raw) {
  if (json::kindOf(raw) != json::ValueKind::String) return std::nullopt;
  std::string out;
  json::decodeEscapes(raw.substr(1, raw.size() - 2), out);
  return out;
}

}  // namespace packspan::json
