// Set-property positions. The input is a path and a text (path_input.h).
//
// - Update is exactly a found value's span; Add points at a closing brace;
//   the other kinds carry zero offsets; ParentNotObject never comes;
// - an error lies inside the text and renders as UTF-8;
// - on a text that is a valid document, the kind, offsets and `previous`
//   are those the reference reader's walk gives, and applying the edit
//   (the value replaced, or the member inserted with a comma when
//   `previous` says there are members) gives a text that our validator
//   accepts and in which the path now leads to the new value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "json/document.h"
#include "json/error.h"
#include "json/locate.h"
#include "json/set_position.h"
#include "json/utf8.h"
#include "path_input.h"
#include "reference.h"

using namespace packspan;
namespace ref = packspan::fuzz::reference;
using json::SetPropertyKind;

namespace {

constexpr std::string_view kNewValue = R"({"set":[true,null,"\u00e9"]})";

// The path leads to kNewValue in `edited`, a valid document.
void checkApplied(const std::string& edited, const json::PathKeys& keys) {
  FUZZ_CHECK(json::validateDocument(edited).ok());
  const json::Lookup found = json::locateValue(edited, keys);
  FUZZ_CHECK(found.ok() && found.value().has_value());
  FUZZ_CHECK(std::string_view(edited).substr(found.value()->begin, found.value()->length) == kNewValue);
}

void checkOnDocument(std::string_view text, const json::PathKeys& keys, const json::SetPropertyOutcome& outcome) {
  const ref::PathEnd whole = ref::walk(text, keys);
  if (whole.reached == ref::Reached::NotAnObject) {
    FUZZ_CHECK(!outcome.ok() && outcome.error().offset == whole.pos);
    return;
  }
  FUZZ_CHECK(outcome.ok());
  const json::SetPropertyPosition& at = outcome.value();
  if (whole.reached == ref::Reached::Value) {
    FUZZ_CHECK(at.kind == SetPropertyKind::Update && at.start == whole.pos);
    FUZZ_CHECK(at.end == ref::valueEnd(text, whole.pos).end);
    std::string edited(text);
    edited.replace(at.start, at.end - at.start, kNewValue);
    checkApplied(edited, keys);
    return;
  }
  const json::PathKeys parentKeys(keys.begin(), keys.end() - 1);
  const ref::PathEnd parent = ref::walk(text, parentKeys);
  if (parent.reached == ref::Reached::Missing) {
    FUZZ_CHECK(at.kind == SetPropertyKind::ParentNotFound);
    return;
  }
  // The whole path was missing, not blocked: the parent is an object.
  FUZZ_CHECK(parent.reached == ref::Reached::Value && text[parent.pos] == '{');
  FUZZ_CHECK(at.kind == SetPropertyKind::Add);
  FUZZ_CHECK(at.start == ref::valueEnd(text, parent.pos).end - 1);
  const std::vector<ref::Child> members = ref::children(text, parent.pos);
  FUZZ_CHECK(at.previous.has_value() == !members.empty());
  if (at.previous) FUZZ_CHECK(*at.previous == members.back().name);
  // A key that is not UTF-8 cannot be written into a valid document.
  if (!ref::isUtf8(keys.back())) return;
  std::string member = at.previous ? "," : "";
  member += ref::quote(keys.back());
  member += ':';
  member += kNewValue;
  std::string edited(text);
  edited.insert(at.start, member);
  checkApplied(edited, keys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PathInput input;
  if (!fuzz::splitPathInput(data, size, input) || input.keys.empty()) return -1;
  const std::string_view text = input.text;
  const json::SetPropertyOutcome outcome = json::detectSetProperty(text, input.keys);

  if (!outcome.ok()) {
    fuzz::checkError(outcome.error(), text);
  } else {
    const json::SetPropertyPosition& at = outcome.value();
    FUZZ_CHECK(at.kind != SetPropertyKind::ParentNotObject);
    FUZZ_CHECK(at.previous.has_value() <= (at.kind == SetPropertyKind::Add));
    const json::Lookup lookup = json::locateValue(text, input.keys);
    const bool found = lookup.ok() && lookup.value().has_value();
    FUZZ_CHECK((at.kind == SetPropertyKind::Update) == found);
    switch (at.kind) {
      case SetPropertyKind::Update: {
        const json::ValueSpan span = json::spanOf(*lookup.value());
        FUZZ_CHECK(at.start == span.start && at.end == span.end);
        break;
      }
      case SetPropertyKind::Add:
        FUZZ_CHECK(at.start == at.end && at.start < text.size() && text[at.start] == '}');
        break;
      default: FUZZ_CHECK(at.start == 0 && at.end == 0);
    }
  }

  if (ref::checkDocument(text) == ref::Verdict::Accept) checkOnDocument(text, input.keys, outcome);
  return 0;
}
