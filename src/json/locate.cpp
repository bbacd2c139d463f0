#include "json/locate.h"

#include "json/describe.h"
#include "json/fast_skip.h"
#include "json/scanner.h"

namespace packspan::json {
namespace {

LookupOutcome failed(JsonError error) {
  LookupOutcome outcome;
  outcome.status = LookupOutcome::Status::Failed;
  outcome.error = std::move(error);
  return outcome;
}

LookupOutcome notFound() { return {}; }

constexpr std::size_t kMemberTokenBytes = 1024;

}  // namespace

JsonError notAnObjectError(std::string_view text, std::size_t pos) {
  Scanner scanner(text, pos);
  std::size_t begin = pos;
  if (!scanner.skipValue(&begin)) return scanner.takeError();
  return invalidTypeError(text.substr(begin, scanner.pos() - begin), "a JSON object", begin);
}

LookupOutcome locateValue(std::string_view text, const PathKeys& keys) {
  Scanner scanner(text);
  std::string scratch;  // decoded names with escapes, reused for the whole walk
  PrefixUtf8 utf8(text);
  for (const std::string& key : keys) {
    if (!scanner.skipWhitespaceExpectMore()) return failed(scanner.takeError());
    if (scanner.peek() != '{') return failed(notAnObjectError(text, scanner.pos()));
    bool empty = false;
    if (!scanner.beginObject(empty)) return failed(scanner.takeError());
    if (empty) return notFound();
    // Past the first bytes, which are read member by member as most keys
    // looked for come early, the kernels look through the members for the
    // candidates, which this loop compares; where they reject, it reads on
    // member by member from the last name reached, to find the error. (The
    // loop is written out rather than a walkMembers call: the kernels move
    // the read position from one name to a later one, between members.)
    const std::size_t handOver = scanner.pos() + kMemberTokenBytes;
    bool fast = true;
    for (;;) {
      if (fast && scanner.pos() >= handOver) {
        const char* const base = text.data();
        MemberSearch search;
        const char* const at = fastFindMember(base + scanner.pos(), base + text.size(), key, search);
        if (search.closed) return notFound();
        fast = at != nullptr;
        if (fast) {
          const auto offset = [base](const char* p) { return static_cast<std::size_t>(p - base); };
          utf8.checked(scanner.pos(), offset(search.utf8Checked),
                       search.badUtf8 != nullptr ? offset(search.badUtf8) : PrefixUtf8::kNone);
          scanner.seek(offset(at));
        }
      }
      std::string_view name;
      if (!scanner.readKey(name, scratch)) return failed(scanner.takeError());
      if (name == key) break;  // the first member with the name wins
      if (!scanner.skipValue()) return failed(scanner.takeError());
      bool more = false;
      if (!scanner.nextMember(more)) return failed(scanner.takeError());
      if (!more) return notFound();
    }
  }
  std::size_t begin = 0;
  if (!scanner.skipValue(&begin)) return failed(scanner.takeError());
  const std::size_t end = scanner.pos();
  // Nothing after the value is read; everything up to its end must be UTF-8.
  const std::size_t bad = utf8.firstInvalid(end);
  if (bad < end) return failed(JsonError::at(ErrorKind::InvalidUtf8, bad));
  LookupOutcome outcome;
  outcome.status = LookupOutcome::Status::Found;
  outcome.begin = begin;
  outcome.length = end - begin;
  return outcome;
}

ValueSpan spanOf(const LookupOutcome& found) {
  // The bytes are not read again: the caller's memory may have changed
  // since the value was read.
  const auto start = static_cast<std::uint32_t>(found.begin);
  return {start, static_cast<std::uint32_t>(found.begin + found.length)};
}

}  // namespace packspan::json
