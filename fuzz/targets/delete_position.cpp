// Delete-property positions. The input is a path and a text (path_input.h).
//
// - NotFound carries zero offsets, every other kind a non-empty span inside
//   the text, and NotFound comes exactly when the path leads nowhere;
// - an error lies inside the text and renders as UTF-8;
// - on a text that is a valid document, the kind and span are those the
//   reference reader's members give for the first member of the name, and
//   cutting the span gives a text that our validator accepts and whose
//   parent object holds the other members, unchanged and in order;
// - there too, the many-path lookup and its delete cuts (what packspan/edit
//   splices by) cut the same bytes for the one path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "json/delete_position.h"
#include "json/document.h"
#include "json/error.h"
#include "json/locate.h"
#include "json/locate_many.h"
#include "json/utf8.h"
#include "path_input.h"
#include "reference.h"

using namespace packspan;
namespace ref = packspan::fuzz::reference;
using json::DeletePropertyKind;

namespace {

std::string_view valueText(std::string_view text, const ref::Child& child) {
  return text.substr(child.begin, child.end - child.begin);
}

// The cut that deleteCuts gives for the one path, over locateMany, is
// `cut` (found, on a valid document).
void checkManyCut(std::string_view text, const json::PathKeys& keys, const json::DeletePropertyPosition& cut) {
  const std::vector<std::string_view> views(keys.begin(), keys.end());
  const json::KeyPath paths[] = {json::KeyPath(views)};
  json::ManyPositions found;
  FUZZ_CHECK(json::locateMany(text, paths, found).ok());
  const std::uint8_t deletes[] = {1};
  const std::vector<json::DeleteCut> cuts = json::deleteCuts(found, deletes);
  FUZZ_CHECK(cuts.size() == 1 && cuts[0].start == cut.start && cuts[0].end == cut.end && cuts[0].members == 1);
}

void checkOnDocument(std::string_view text, const json::PathKeys& keys, const json::DeletePropertyOutcome& outcome) {
  const ref::PathEnd whole = ref::walk(text, keys);
  if (whole.reached == ref::Reached::NotAnObject) {
    FUZZ_CHECK(!outcome.ok() && outcome.error().offset == whole.pos);
    return;
  }
  FUZZ_CHECK(outcome.ok());
  const json::DeletePropertyPosition& cut = outcome.value();
  if (whole.reached == ref::Reached::Missing) {
    FUZZ_CHECK(cut.kind == DeletePropertyKind::NotFound);
    return;
  }
  const json::PathKeys parentKeys(keys.begin(), keys.end() - 1);
  const ref::PathEnd parent = ref::walk(text, parentKeys);
  FUZZ_CHECK(parent.reached == ref::Reached::Value);
  const std::vector<ref::Child> members = ref::children(text, parent.pos);
  std::size_t target = 0;
  while (members[target].name != keys.back()) ++target;
  FUZZ_CHECK(members[target].begin == whole.pos);

  if (members.size() == 1) {
    FUZZ_CHECK(cut.kind == DeletePropertyKind::FoundAndOnlyOne);
    FUZZ_CHECK(cut.start == parent.pos + 1 && cut.end == members[0].end);
  } else if (target == 0) {
    FUZZ_CHECK(cut.kind == DeletePropertyKind::FoundAtStart);
    FUZZ_CHECK(cut.start == parent.pos + 1 && cut.end == text.find(',', members[0].end) + 1);
  } else {
    FUZZ_CHECK(cut.kind == DeletePropertyKind::FoundAtMiddle);
    FUZZ_CHECK(cut.start == members[target - 1].end && cut.end == members[target].end);
  }

  checkManyCut(text, keys, cut);

  std::string edited(text);
  edited.erase(cut.start, cut.end - cut.start);
  FUZZ_CHECK(json::validateDocument(edited).ok());
  const std::vector<ref::Child> left = ref::children(edited, parent.pos);
  FUZZ_CHECK(left.size() + 1 == members.size());
  for (std::size_t i = 0, j = 0; i < members.size(); ++i) {
    if (i == target) continue;
    FUZZ_CHECK(left[j].name == members[i].name && valueText(edited, left[j]) == valueText(text, members[i]));
    ++j;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PathInput input;
  if (!fuzz::splitPathInput(data, size, input) || input.keys.empty()) return -1;
  const std::string_view text = input.text;
  const json::DeletePropertyOutcome outcome = json::detectDeleteProperty(text, input.keys);

  if (!outcome.ok()) {
    fuzz::checkError(outcome.error(), text);
  } else {
    const json::DeletePropertyPosition& cut = outcome.value();
    const json::Lookup lookup = json::locateValue(text, input.keys);
    const bool found = lookup.ok() && lookup.value().has_value();
    if (cut.kind == DeletePropertyKind::NotFound) {
      FUZZ_CHECK(cut.start == 0 && cut.end == 0 && !found);
    } else {
      FUZZ_CHECK(found && cut.start < cut.end && cut.end <= text.size());
    }
  }

  if (ref::checkDocument(text) == ref::Verdict::Accept) checkOnDocument(text, input.keys, outcome);
  return 0;
}
