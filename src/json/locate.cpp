#include "json/locate.h"

#include "json/describe.h"
#include "json/scanner.h"
#include "json/utf8.h"

namespace packspan::json {
JsonError notAnObjectError(std::string_view text, std::size_t pos) {
  Scanner scanner(text, pos);
  std::size_t begin = pos;
  if (!scanner.skipValue(&begin)) return scanner.takeError();
  return invalidTypeError(text.substr(begin, scanner.pos() - begin), "a JSON object", begin);
}

Lookup locateValue(std::string_view text, const PathKeys& keys) {
  Scanner scanner(text);
  std::string scratch;  // decoded names with escapes, reused for the whole walk
  for (const std::string& key : keys) {
    if (!scanner.skipWhitespaceExpectMore()) return scanner.takeError();
    if (scanner.peek() != '{') return notAnObjectError(text, scanner.pos());
    const Walk walk = scanner.walkMembers(scratch, [&](std::string_view name, std::size_t) {
      if (name == key) return Walk::Stop;  // the first member with the name wins
      return scanner.skipValue() ? Walk::Next : Walk::Fail;
    });
    if (walk == Walk::Fail) return scanner.takeError();
    if (walk == Walk::Next) return Lookup(std::nullopt);
  }
  std::size_t begin = 0;
  if (!scanner.skipValue(&begin)) return scanner.takeError();
  const std::size_t end = scanner.pos();
  // Nothing after the value is read; everything up to its end must be UTF-8.
  const std::size_t bad = findInvalidUtf8(text.substr(0, end));
  if (bad < end) return JsonError::at(ErrorKind::InvalidUtf8, bad);
  return Lookup(FoundValue{begin, end - begin});
}

ValueSpan spanOf(const FoundValue& found) {
  // The bytes are not read again: the caller's memory may have changed
  // since the value was read.
  const auto start = static_cast<std::uint32_t>(found.begin);
  return {start, static_cast<std::uint32_t>(found.begin + found.length)};
}

}  // namespace packspan::json
