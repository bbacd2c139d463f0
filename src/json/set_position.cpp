#include "json/set_position.h"

#include "json/scanner.h"

namespace packspan::json {
namespace {

SetPropertyOutcome answer(SetPropertyKind kind, ValueSpan span = {}, std::optional<std::string> previous = {}) {
  return SetPropertyOutcome::of({kind, std::move(previous), span.start, span.end});
}

// The decoded name of the last member of the object `raw` (which starts
// at '{'), or nothing for an empty object. Stops without an error at a
// member it cannot read and names the last one read before it. Only the
// last name is copied.
std::optional<std::string> lastMemberName(std::string_view raw) {
  Scanner s(raw);
  std::string scratch;
  bool empty = false;
  if (!s.beginObject(empty) || empty) return std::nullopt;
  std::size_t lastNameAt = 0;
  bool any = false;
  for (;;) {
    const std::size_t nameAt = s.pos();
    std::string_view name;
    if (!s.readKey(name, scratch) || !s.skipValue()) break;
    lastNameAt = nameAt;
    any = true;
    bool more = false;
    if (!s.nextMember(more) || !more) break;
  }
  if (!any) return std::nullopt;
  Scanner again(raw, lastNameAt);
  std::string decoded;
  std::string_view name;
  if (!again.readString(name, decoded)) return std::nullopt;
  return std::string(name);
}

}  // namespace

SetPropertyOutcome detectSetProperty(std::string_view text, const PathKeys& keys) {
  const LookupOutcome whole = locateValue(text, keys);
  if (whole.found()) return answer(SetPropertyKind::Update, spanOf(whole));
  if (whole.failed()) return SetPropertyOutcome::failure(whole.error);

  const PathKeys parentKeys(keys.begin(), keys.end() - 1);
  const LookupOutcome parent = locateValue(text, parentKeys);
  if (parent.failed()) return SetPropertyOutcome::failure(parent.error);
  if (!parent.found()) return answer(SetPropertyKind::ParentNotFound);
  const std::string_view raw = text.substr(parent.begin, parent.length);
  if (kindOf(raw) != ValueKind::Object) return answer(SetPropertyKind::ParentNotObject);

  // The new member goes right before the closing brace, after whatever
  // whitespace stands in front of it, and `previous` names the member it
  // follows:
  //   {"a":1,"b":[1,2]}
  //                   ^ start = end
  // so in a pretty-printed object the line break and indent stay before
  // the new member:
  //     "a": 1
  //   }
  //   ^
  const ValueSpan span = spanOf(parent);
  const std::uint32_t brace = span.end - 1;
  return answer(SetPropertyKind::Add, {brace, brace}, lastMemberName(raw));
}

}  // namespace packspan::json
