#include "json/delete_position.h"

#include <algorithm>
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
  MemberRun run;
  run.brace = static_cast<std::uint32_t>(brace);
  run.keptBefore = !first;
  run.previousEnd = static_cast<std::uint32_t>(previousEnd);
  run.valueEnd = static_cast<std::uint32_t>(valueEnd);
  if (first) {
    bool more = false;
    run.keptAfter = s.nextMember(more) && more;
    if (run.keptAfter) {
      const void* comma = std::memchr(text.data() + valueEnd, ',', text.size() - valueEnd);
      if (comma == nullptr) {
        return DeletePropertyOutcome(JsonError::unpositioned("Invalid JSON format, trailing comma not found"));
      }
      run.commaAfter = static_cast<std::uint32_t>(static_cast<const char*>(comma) - text.data());
    }
  }
  return memberRunCut(run);
}

}  // namespace

DeletePropertyPosition memberRunCut(const MemberRun& run) {
  if (run.keptBefore) {
    // The comma before the run goes with it, with the whitespace around
    // it; the whitespace after the last value stays before the next comma
    // or the brace (the carets mark the first and the last byte cut):
    //   {"a":1 , "b":2 }
    //         ^------^
    return {DeletePropertyKind::FoundAtMiddle, run.previousEnd, run.valueEnd};
  }
  if (run.keptAfter) {
    // At the start, before a kept member: the comma after the run goes
    // with it; whitespace after the comma stays in front of the next
    // member:
    //   { "a": 1 , "b":2}
    //    ^-------^
    return {DeletePropertyKind::FoundAtStart, run.brace + 1, run.commaAfter + 1};
  }
  // Every member: whitespace before the brace stays.
  //   { "a": 1 }
  //    ^-----^
  return {DeletePropertyKind::FoundAndOnlyOne, run.brace + 1, run.valueEnd};
}

std::vector<DeleteCut> deleteCuts(const ManyPositions& found, std::span<const std::uint8_t> deletes) {
  using Status = PathPosition::Status;
  std::vector<std::uint32_t> cut;  // the paths to cut
  for (std::size_t i = 0; i < found.paths.size() && i < deletes.size(); ++i) {
    const PathPosition& p = found.paths[i];
    if (deletes[i] != 0 && p.status == Status::Found && p.twin == kNoOffset && p.ancestor == kNoOffset) {
      cut.push_back(static_cast<std::uint32_t>(i));
    }
  }
  std::sort(cut.begin(), cut.end(), [&](std::uint32_t a, std::uint32_t b) {
    const PathPosition& x = found.paths[a];
    const PathPosition& y = found.paths[b];
    return x.parent != y.parent ? x.parent < y.parent : x.index < y.index;
  });
  std::vector<DeleteCut> cuts;
  for (std::size_t r = 0; r < cut.size();) {
    const PathPosition& first = found.paths[cut[r]];
    std::size_t e = r;
    while (e + 1 < cut.size() && found.paths[cut[e + 1]].parent == first.parent &&
           found.paths[cut[e + 1]].index == found.paths[cut[e]].index + 1) {
      ++e;
    }
    const PathPosition& last = found.paths[cut[e]];
    const ObjectPosition& object = found.objects[first.parent];
    const MemberRun run{object.brace,      first.index > 0, last.index + 1 < object.count,
                        first.previousEnd, last.valueEnd,   last.commaAfter};
    const DeletePropertyPosition position = memberRunCut(run);
    cuts.push_back({position.start, position.end, first.parent, static_cast<std::uint32_t>(e - r + 1)});
    r = e + 1;
  }
  return cuts;
}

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
