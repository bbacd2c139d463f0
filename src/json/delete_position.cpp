#include "json/delete_position.h"

#include <cstring>

#include "json/scanner.h"

namespace packspan::json {
namespace {

DeletePropertyOutcome answer(DeletePropertyKind kind, std::size_t start = 0, std::size_t end = 0) {
  return DeletePropertyPosition{kind, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

// Walks the members of the object at `brace` (already read in full by the
// parent lookup) to the first one named `key`. A member that cannot be read
// ends the walk as if the object ended there.
DeletePropertyOutcome cutMember(std::string_view text, std::size_t brace, std::string_view key) {
  Scanner s(text, brace);
  std::string scratch;
  const std::size_t afterBrace = brace + 1;
  std::size_t previousEnd = afterBrace;
  std::size_t valueEnd = afterBrace;
  bool first = true;
  const Walk walk = s.walkMembers(scratch, [&](std::string_view name, std::size_t) {
    if (!s.skipValue()) return Walk::Fail;
    // skipValue stops right after the value: no trailing whitespace to drop.
    valueEnd = s.pos();
    if (name == key) return Walk::Stop;
    previousEnd = valueEnd;
    first = false;
    return Walk::Next;
  });
  if (walk != Walk::Stop) return answer(DeletePropertyKind::NotFound);
  if (!first) {
    // The comma before the member goes with it, with the whitespace around
    // it; the whitespace after the value stays before the next comma or
    // the brace (the carets mark the first and the last byte cut):
    //   {"a":1 , "b":2 }
    //         ^------^
    return answer(DeletePropertyKind::FoundAtMiddle, previousEnd, valueEnd);
  }
  bool more = false;
  if (!s.nextMember(more) || !more) {
    // The only member: whitespace before the brace stays.
    //   { "a": 1 }
    //    ^-----^
    return answer(DeletePropertyKind::FoundAndOnlyOne, afterBrace, valueEnd);
  }
  // The first of several: the comma after it goes with it; whitespace
  // after the comma stays in front of the next member:
  //   { "a": 1 , "b":2}
  //    ^-------^
  const void* comma = std::memchr(text.data() + valueEnd, ',', text.size() - valueEnd);
  if (comma == nullptr) {
    return DeletePropertyOutcome(JsonError::unpositioned("Invalid JSON format, trailing comma not found"));
  }
  const std::size_t commaAt = static_cast<std::size_t>(static_cast<const char*>(comma) - text.data());
  return answer(DeletePropertyKind::FoundAtStart, afterBrace, commaAt + 1);
}

}  // namespace

DeletePropertyOutcome detectDeleteProperty(std::string_view text, const PathKeys& keys) {
  // The answer is that of looking up the whole path and then the parent.
  // When the parent is an object, its lookup alone settles it: it walks the
  // same keys and checks all that the whole path's lookup would, and more.
  // Otherwise the whole path is looked up for the error or miss it meets
  // first.
  const PathKeys parentKeys(keys.begin(), keys.end() - 1);
  const Lookup parent = locateValue(text, parentKeys);
  if (parent.ok()) {
    if (!parent.value()) return answer(DeletePropertyKind::NotFound);
    const std::size_t begin = parent.value()->begin;
    if (text[begin] == '{') return cutMember(text, begin, keys.back());
  }
  const Lookup whole = locateValue(text, keys);
  if (!whole.ok()) return DeletePropertyOutcome(whole.error());
  if (whole.value() && !parent.ok()) return DeletePropertyOutcome(parent.error());
  return answer(DeletePropertyKind::NotFound);
}

}  // namespace packspan::json
