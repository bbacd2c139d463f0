#include "json/locate.h"

#include "json/describe.h"
#include "json/fast_skip.h"
#include "json/scanner.h"

namespace packspan::json {
namespace {

// The bytes of an object read member by member before the kernels take over.
constexpr std::size_t kMemberTokenBytes = 1024;

}  // namespace

JsonError notAnObjectError(std::string_view text, std::size_t pos) {
  Scanner scanner(text, pos);
  std::size_t begin = pos;
  if (!scanner.skipValue(&begin)) return scanner.takeError();
  return invalidTypeError(text.substr(begin, scanner.pos() - begin), "a JSON object", begin);
}

Lookup locateValue(std::string_view text, const PathKeys& keys) {
  Scanner scanner(text);
  std::string scratch;  // decoded names with escapes, reused for the whole walk
  PrefixUtf8 utf8(text);
  for (const std::string& key : keys) {
    if (!scanner.skipWhitespaceExpectMore()) return scanner.takeError();
    if (scanner.peek() != '{') return notAnObjectError(text, scanner.pos());
    bool empty = false;
    if (!scanner.beginObject(empty)) return scanner.takeError();
    if (empty) return Lookup(std::nullopt);
    // Past the first bytes, which are read member by member as most keys
    // looked for come early, the kernels look through the members for the
    // candidates, which this loop compares; where they reject, it reads on
    // member by member from the last name reached, to find the error. (The
    // loop is written out rather than a walkMembers call: the kernels move
    // the read position from one name to a later one, between members.)
    // Where the kernels take over; never again once they have rejected.
    std::size_t handOver = scanner.pos() + kMemberTokenBytes;
    for (;;) {
      if (scanner.pos() >= handOver) {
        const char* const base = text.data();
        MemberSearch search;
        const char* const at = fastFindMember(base + scanner.pos(), base + text.size(), key, search);
        if (search.closed) return Lookup(std::nullopt);
        if (at == nullptr) {
          handOver = std::string_view::npos;
        } else {
          const auto offset = [base](const char* p) { return static_cast<std::size_t>(p - base); };
          utf8.checked(scanner.pos(), offset(search.utf8Checked),
                       search.badUtf8 != nullptr ? offset(search.badUtf8) : PrefixUtf8::kNone);
          scanner.seek(offset(at));
        }
      }
      std::string_view name;
      if (!scanner.readKey(name, scratch)) return scanner.takeError();
      if (name == key) break;  // the first member with the name wins
      if (!scanner.skipValue()) return scanner.takeError();
      bool more = false;
      if (!scanner.nextMember(more)) return scanner.takeError();
      if (!more) return Lookup(std::nullopt);
    }
  }
  std::size_t begin = 0;
  if (!scanner.skipValue(&begin)) return scanner.takeError();
  const std::size_t end = scanner.pos();
  // Nothing after the value is read; everything up to its end must be UTF-8.
  const std::size_t bad = utf8.firstInvalid(end);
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
