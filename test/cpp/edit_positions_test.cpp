// Where a property set or delete edits a text: kinds, offsets, the member a
// new one follows, and what is left after a cut. The table of cases is
// test/fixtures/detectors.json, which the JavaScript suite checks too.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "json/delete_position.h"
#include "json/document.h"
#include "json/error.h"
#include "json/set_position.h"

namespace packspan::json {
namespace {

// One row of the fixture, with the members each table uses.
struct Case {
  std::string text;
  PathKeys keys;
  std::string kind;
  std::optional<std::string> previous;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string leaves;  // delete: the text with start..end cut
  std::optional<std::string> error;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string note;

  std::string what() const { return text + (note.empty() ? "" : " (" + note + ")"); }
};

// A fixture text: a JSON string, or an array of strings and byte values.
std::string bytesOf(std::string_view raw) {
  if (std::optional<std::string> whole = json::stringContent(raw)) return *whole;
  std::string out;
  json::forEachElement(raw, [&](std::string_view piece) {
    if (std::optional<std::string> text = json::stringContent(piece)) {
      out += *text;
    } else {
      out += static_cast<char>(std::stoi(std::string(piece)));
    }
    return true;
  });
  return out;
}

std::uint32_t numberOf(std::string_view raw) { return static_cast<std::uint32_t>(std::stoul(std::string(raw))); }

// The rows of the fixture's `table` ("set" or "delete"), read with the
// core's own reader.
std::vector<Case> fixtureCases(std::string_view table) {
  std::ifstream file(PACKSPAN_DETECTOR_CASES, std::ios::binary);
  std::stringstream read;
  read << file.rdbuf();
  const std::string fixture = read.str();
  std::vector<Case> cases;
  const std::optional<std::string_view> rows = json::lookupField(fixture, table);
  if (!rows) return cases;
  json::forEachElement(*rows, [&](std::string_view row) {
    Case& c = cases.emplace_back();
    json::forEachMember(row, [&](std::string_view key, std::string_view value) {
      if (key == "text") c.text = bytesOf(value);
      if (key == "leaves") c.leaves = bytesOf(value);
      if (key == "path") {
        json::forEachElement(value, [&](std::string_view k) {
          c.keys.push_back(*json::stringContent(k));
          return true;
        });
      }
      if (key == "kind") c.kind = *json::stringContent(value);
      if (key == "previous") c.previous = json::stringContent(value);
      if (key == "start") c.start = numberOf(value);
      if (key == "end") c.end = numberOf(value);
      if (key == "error") c.error = json::stringContent(value);
      if (key == "line") c.line = numberOf(value);
      if (key == "column") c.column = numberOf(value);
      if (key == "note") c.note = *json::stringContent(value);
      return true;
    });
    return true;
  });
  return cases;
}

// A case with an `error` must fail with that message at its line and
// column, as the user reads it; the others must succeed. Returns whether the
// position is left to check.
template <class Outcome>
bool succeedsAsExpected(const Outcome& out, const Case& c) {
  if (!c.error) {
    EXPECT_TRUE(out.ok()) << c.what() << " " << out.error().text();
    return out.ok();
  }
  EXPECT_FALSE(out.ok()) << c.what();
  if (!out.ok()) {
    const std::string expected =
        *c.error + " at line " + std::to_string(c.line) + " column " + std::to_string(c.column) + "\n\n\t";
    EXPECT_EQ(renderError(out.error(), c.text).substr(0, expected.size()), expected) << c.what();
  }
  return false;
}

constexpr std::array<std::string_view, 4> kSetKinds = {"Add", "Update", "ParentNotFound", "ParentNotObject"};
constexpr std::array<std::string_view, 4> kDeleteKinds = {"FoundAndOnlyOne", "FoundAtStart", "FoundAtMiddle",
                                                          "NotFound"};

// Runs `detect` on every case of the fixture's `table` and checks the kind
// (by its name in `kinds`) and the offsets of each success, then what
// `more(position, case)` checks.
template <class Detect, class More>
void checkTable(std::string_view table, Detect detect, const std::array<std::string_view, 4>& kinds, More more) {
  const std::vector<Case> cases = fixtureCases(table);
  ASSERT_FALSE(cases.empty()) << PACKSPAN_DETECTOR_CASES;
  for (const Case& c : cases) {
    const auto out = detect(c.text, c.keys);
    if (!succeedsAsExpected(out, c)) continue;
    EXPECT_EQ(kinds[static_cast<std::size_t>(out.value().kind)], c.kind) << c.what();
    EXPECT_EQ(out.value().start, c.start) << c.what();
    EXPECT_EQ(out.value().end, c.end) << c.what();
    more(out.value(), c);
  }
}

TEST(SetPosition, KindsOffsetsAndPrevious) {
  checkTable("set", detectSetProperty, kSetKinds, [](const SetPropertyPosition& position, const Case& c) {
    EXPECT_EQ(position.previous, c.previous) << c.what();
  });
}

TEST(DeletePosition, KindsOffsetsAndWhatIsLeft) {
  checkTable("delete", detectDeleteProperty, kDeleteKinds, [](const DeletePropertyPosition& position, const Case& c) {
    std::string left(c.text);
    left.erase(position.start, position.end - position.start);
    EXPECT_EQ(left, c.leaves) << c.what();
  });
}

TEST(EditPositions, DeepValuesAmongTheMembersAreWalkedWithoutRecursion) {
  const std::size_t depth = 200000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  const std::string text = "{\"d\":" + deep + ",\"k\":" + deep + "}";
  const SetPropertyOutcome add = detectSetProperty(text, {"x"});
  ASSERT_TRUE(add.ok());
  EXPECT_EQ(add.value().previous, "k");
  EXPECT_EQ(add.value().start, text.size() - 1);
  const DeletePropertyOutcome cut = detectDeleteProperty(text, {"k"});
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(cut.value().kind, DeletePropertyKind::FoundAtMiddle);
  EXPECT_EQ(cut.value().start, 5 + deep.size());
  EXPECT_EQ(cut.value().end, text.size() - 1);
}

}  // namespace
}  // namespace packspan::json
