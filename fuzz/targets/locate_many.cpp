// Many paths in one pass (locateMany). The input is keys and a text
// (path_input.h); a key made of the one byte 0x02 ends a path and starts
// the next, so `a\x01\x02\x01b\x01c\x01{...}` is the paths ["a"] and
// ["b", "c"].
//
// - an error lies inside the text and renders as UTF-8; a text that the
//   reference reader rejects always fails;
// - on a text it accepts, the call fails exactly when some path runs
//   through a value that is not an object (at such a value), and otherwise
//   each path's answer is what the reference's walk and members give: the
//   value's span, the member's place among its object's members, the end of
//   the value before it, the comma after it, and its object's brace, last
//   member and member count; the nearest path that is a proper prefix, and
//   the first earlier one with the same keys.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "json/locate_many.h"
#include "path_input.h"
#include "reference.h"

using namespace packspan;
namespace ref = packspan::fuzz::reference;
using json::kNoOffset;
using json::PathPosition;

namespace {

std::vector<std::vector<std::string>> splitPaths(const json::PathKeys& keys) {
  std::vector<std::vector<std::string>> paths(1);
  for (const std::string& key : keys) {
    if (key == "\x02") {
      paths.emplace_back();
    } else {
      paths.back().push_back(key);
    }
  }
  std::erase_if(paths, [](const std::vector<std::string>& p) { return p.empty(); });
  return paths;
}

bool isPrefix(const std::vector<std::string>& shorter, const std::vector<std::string>& longer) {
  return shorter.size() < longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
}

void checkPath(std::string_view text, const std::vector<std::string>& keys, const json::ManyPositions& found,
               const PathPosition& p) {
  const std::vector<std::string> parentKeys(keys.begin(), keys.end() - 1);
  const ref::PathEnd parent = ref::walk(text, parentKeys);
  if (parent.reached == ref::Reached::Missing) {
    FUZZ_CHECK(p.status == PathPosition::Status::ParentNotFound && p.parent == kNoOffset);
    return;
  }
  FUZZ_CHECK(parent.reached == ref::Reached::Value && p.parent < found.objects.size());
  const json::ObjectPosition& object = found.objects[p.parent];
  const std::vector<ref::Child> members = ref::children(text, parent.pos);
  FUZZ_CHECK(object.brace == parent.pos && object.count == members.size());
  FUZZ_CHECK(text[object.close] == '}' && ref::valueEnd(text, parent.pos).end == object.close + 1);
  FUZZ_CHECK(object.depth == parentKeys.size());
  if (!members.empty()) {
    FUZZ_CHECK(object.lastValueStart == members.back().begin && object.lastValueEnd == members.back().end);
    FUZZ_CHECK(text[object.lastNameStart] == '"' && object.lastNameStart < object.lastValueStart);
  }
  std::size_t target = 0;
  while (target < members.size() && members[target].name != keys.back()) ++target;
  if (target == members.size()) {
    FUZZ_CHECK(p.status == PathPosition::Status::Absent);
    return;
  }
  FUZZ_CHECK(p.status == PathPosition::Status::Found);
  FUZZ_CHECK(p.valueStart == members[target].begin && p.valueEnd == members[target].end && p.index == target);
  FUZZ_CHECK(text[p.nameStart] == '"' && p.nameStart < p.valueStart);
  FUZZ_CHECK(p.previousEnd == (target == 0 ? parent.pos + 1 : members[target - 1].end));
  if (target + 1 == members.size()) {
    FUZZ_CHECK(p.commaAfter == kNoOffset);
  } else {
    FUZZ_CHECK(p.commaAfter == text.find(',', members[target].end));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PathInput input;
  if (!fuzz::splitPathInput(data, size, input)) return -1;
  const std::string_view text = input.text;
  const std::vector<std::vector<std::string>> paths = splitPaths(input.keys);
  std::vector<std::vector<std::string_view>> views;
  for (const auto& path : paths) views.emplace_back(path.begin(), path.end());
  std::vector<json::KeyPath> keyPaths(views.begin(), views.end());

  json::ManyPositions found;
  const json::Status located = json::locateMany(text, keyPaths, found);
  if (!located.ok()) fuzz::checkError(located.error(), text);

  const ref::Verdict verdict = ref::checkDocument(text);
  if (verdict == ref::Verdict::Reject) FUZZ_CHECK(!located.ok());
  if (verdict != ref::Verdict::Accept) return 0;

  bool throughNonObject = false;
  bool reportedThere = false;
  for (const auto& path : paths) {
    const ref::PathEnd end = ref::walk(text, path);
    if (end.reached == ref::Reached::NotAnObject) {
      throughNonObject = true;
      reportedThere = reportedThere || (!located.ok() && located.error().offset == end.pos);
    }
  }
  FUZZ_CHECK(located.ok() != throughNonObject);
  if (!located.ok()) {
    FUZZ_CHECK(reportedThere);
    return 0;
  }

  FUZZ_CHECK(found.paths.size() == paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    checkPath(text, paths[i], found, found.paths[i]);
    std::uint32_t twin = kNoOffset;
    for (std::size_t j = 0; j < i && twin == kNoOffset; ++j) {
      if (paths[j] == paths[i]) twin = static_cast<std::uint32_t>(j);
    }
    FUZZ_CHECK(found.paths[i].twin == twin);
    // The nearest proper prefix that some path names: the longest.
    std::uint32_t ancestor = kNoOffset;
    std::size_t longest = 0;
    for (std::size_t j = 0; j < paths.size(); ++j) {
      if (isPrefix(paths[j], paths[i]) && (ancestor == kNoOffset || paths[j].size() > longest)) {
        ancestor = static_cast<std::uint32_t>(j);
        longest = paths[j].size();
      }
    }
    FUZZ_CHECK(ancestor == kNoOffset ? found.paths[i].ancestor == kNoOffset
                                     : paths[found.paths[i].ancestor] == paths[ancestor]);
  }
  return 0;
}
