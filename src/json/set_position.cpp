#include "json/set_position.h"

#include "json/scanner.h"

namespace packspan::json {
namespace {

SetPropertyOutcome answer(SetPropertyKind kind, ValueSpan span = {}, std::optional<std::string> previous = {}) {
  return SetPropertyPosition{kind, std::move(previous), span.start, span.end};
}

// The decoded name of the last member of the object `raw` (which starts
// at '{'), or nothing for an empty object. Stops without an error at a
// member it cannot read and names the last one read before it. Only the
// last name is copied.
std::optional<std::string> lastMemberName(std::string_view raw) {
  Scanner s(raw);
  std::string scratch;
  std::optional<std::size_t> lastNameAt;
  // A member that does not read ends the walk as the object's end would.
  static_cast<void>(s.walkMembers(scratch, [&](std::string_view, std::size_t nameAt) {
    if (!s.skipValue()) return Walk::Fail;
    lastNameAt = nameAt;
    return Walk::Next;
  }));
  if (!lastNameAt) return std::nullopt;
  Scanner again(raw, *lastNameAt);
  std::string decoded;
  std::string_view name;
  if (!again.readString(name, decoded)) return std::nullopt;
  return std::string(name);
}

}  // namespace

SetPropertyOutcome detectSetProperty(std::string_view text, const PathKeys& keys) {
  const Lookup whole = locateValue(text, keys);
  if (!whole.ok()) return SetPropertyOutcome(whole.error());
  if (whole.value()) return answer(SetPropertyKind::Update, spanOf(*whole.value()));

  const PathKeys parentKeys(keys.begin(), keys.end() - 1);
  const Lookup lookup = locateValue(text, parentKeys);
  if (!lookup.ok()) return SetPropertyOutcome(lookup.error());
  if (!lookup.value()) return answer(SetPropertyKind::ParentNotFound);
  const FoundValue& parent = *lookup.value();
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
