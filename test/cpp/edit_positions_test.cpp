// Where a property set or delete edits a text: kinds, offsets, the member a
// new one follows, and what is left after a cut.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "json/delete_position.h"
#include "json/set_position.h"

namespace packspan::json {
namespace {

// A case with a `failure` must fail with that text; the others must
// succeed. Returns whether the position is left to check.
template <class Outcome, class Case>
bool succeedsAsExpected(const Outcome& out, const Case& c) {
  if (c.failure.empty()) {
    EXPECT_TRUE(out.ok()) << c.text << " " << out.error().text();
    return out.ok();
  }
  EXPECT_FALSE(out.ok()) << c.text;
  if (!out.ok()) {
    EXPECT_EQ(out.error().text().substr(0, c.failure.size()), c.failure) << c.text;
  }
  return false;
}

struct SetCase {
  std::string_view text;
  PathKeys keys;
  SetPropertyKind kind;
  std::optional<std::string> previous;
  std::uint32_t start, end;
  std::string_view failure = {};  // a prefix of the error's text; the other fields are then unused
};

constexpr auto Add = SetPropertyKind::Add;
constexpr auto Update = SetPropertyKind::Update;
constexpr auto ParentNotFound = SetPropertyKind::ParentNotFound;
const std::optional<std::string> none;

TEST(SetPosition, KindsOffsetsAndPrevious) {
  const SetCase cases[] = {
      {R"({"a":1})", {"a"}, Update, none, 5, 6},
      {R"({"a":1,"b":2})", {"b"}, Update, none, 11, 12},
      {R"({"a": "x" })", {"a"}, Update, none, 6, 9},
      {R"({"a": [ 1 ] })", {"a"}, Update, none, 6, 11},
      {R"({"a":{"b":1}})", {"a"}, Update, none, 5, 12},
      {R"({"a":1,"a":2})", {"a"}, Update, none, 5, 6},
      {R"({"a":1,)", {"a"}, Update, none, 5, 6},  // nothing after the value is read
      {R"({"a":1})", {"b"}, Add, "a", 6, 6},
      {R"({})", {"b"}, Add, none, 1, 1},
      {R"({ })", {"b"}, Add, none, 2, 2},
      {R"({"a":{"b":1}})", {"a", "c"}, Add, "b", 11, 11},
      {R"({"a":{}})", {"a", "b"}, Add, none, 6, 6},
      {R"({"a":{"b":1} })", {"a", "c"}, Add, "b", 11, 11},
      {R"({"a":1,"b":[1,2]})", {"c"}, Add, "b", 16, 16},
      {R"({"a":1 })", {"b"}, Add, "a", 7, 7},
      {" {\"a\":1} \n", {"b"}, Add, "a", 7, 7},
      {R"({"":1})", {"b"}, Add, "", 5, 5},
      {"{\n  \"a\": 1\n}", {"b"}, Add, "a", 11, 11},
      {R"({"\u0061":1})", {"b"}, Add, "a", 11, 11},
      {R"({"a":1,"q\"\\\u00e9":2})", {"b"}, Add, "q\"\\\xC3\xA9", 22, 22},
      {R"({"a":1})", {"x", "y"}, ParentNotFound, none, 0, 0},
      {R"({})", {"x", "y"}, ParentNotFound, none, 0, 0},
      {R"({"a":1})", {"a", "b"}, Add, none, 0, 0, "invalid type: integer `1`, expected a JSON object"},
      {R"([1,2])", {"a"}, Add, none, 0, 0, "invalid type: sequence, expected a JSON object"},
      {R"({"a":1,)", {"b"}, Add, none, 0, 0, "EOF while parsing"},
      {"", {"a"}, Add, none, 0, 0, "EOF while parsing"},
      // The missing key alone is no reason to read UTF-8; the parent, found
      // to insert into, is checked.
      {"{\"x\":\"\xFF\"}", {"a"}, Add, none, 0, 0, "Invalid UTF-8 characters in json"},
      {"{\"a\":1,\"x\":\"\xFF\"}", {"a"}, Update, none, 5, 6},
  };
  for (const auto& c : cases) {
    const SetPropertyOutcome out = detectSetProperty(c.text, c.keys);
    if (!succeedsAsExpected(out, c)) continue;
    EXPECT_EQ(out.value().kind, c.kind) << c.text;
    EXPECT_EQ(out.value().previous, c.previous) << c.text;
    EXPECT_EQ(out.value().start, c.start) << c.text;
    EXPECT_EQ(out.value().end, c.end) << c.text;
  }
}

struct DeleteCase {
  std::string_view text;
  PathKeys keys;
  DeletePropertyKind kind;
  std::uint32_t start, end;
  std::string_view leaving;       // the text with start..end cut
  std::string_view failure = {};  // a prefix of the error's text
};

constexpr auto OnlyOne = DeletePropertyKind::FoundAndOnlyOne;
constexpr auto AtStart = DeletePropertyKind::FoundAtStart;
constexpr auto AtMiddle = DeletePropertyKind::FoundAtMiddle;
constexpr auto NotFound = DeletePropertyKind::NotFound;

TEST(DeletePosition, KindsOffsetsAndWhatIsLeft) {
  const DeleteCase cases[] = {
      {R"({"a":1})", {"a"}, OnlyOne, 1, 6, R"({})"},
      {R"({ "a": 1 })", {"a"}, OnlyOne, 1, 8, R"({ })"},
      {R"( {"a":1})", {"a"}, OnlyOne, 2, 7, R"( {})"},
      {R"({"a":[1,2]})", {"a"}, OnlyOne, 1, 10, R"({})"},
      {R"({"":1})", {""}, OnlyOne, 1, 5, R"({})"},
      {R"({"a":1,"b":2})", {"a"}, AtStart, 1, 7, R"({"b":2})"},
      {R"({"a" : 1 , "b":2})", {"a"}, AtStart, 1, 10, R"({ "b":2})"},
      {R"({"a":{"b":1},"c":2})", {"a"}, AtStart, 1, 13, R"({"c":2})"},
      {R"({ "a": 1, "b": 2 })", {"a"}, AtStart, 1, 9, R"({ "b": 2 })"},
      {R"({"\u0061":1,"b":2})", {"a"}, AtStart, 1, 12, R"({"b":2})"},
      {R"({"a":1,"b":2})", {"b"}, AtMiddle, 6, 12, R"({"a":1})"},
      {R"({"a":1,"b":2,"c":3})", {"b"}, AtMiddle, 6, 12, R"({"a":1,"c":3})"},
      {R"({"a":1,"b":2,"c":3})", {"c"}, AtMiddle, 12, 18, R"({"a":1,"b":2})"},
      {R"({ "a": 1, "b": 2 })", {"b"}, AtMiddle, 8, 16, R"({ "a": 1 })"},
      {"{\n  \"a\": 1,\n  \"b\": 2\n}", {"a"}, AtStart, 1, 11, "{\n  \"b\": 2\n}"},
      {"{\n  \"a\": 1,\n  \"b\": 2\n}", {"b"}, AtMiddle, 10, 20, "{\n  \"a\": 1\n}"},
      {R"({"x":{"a":1,"b":2}})", {"x", "b"}, AtMiddle, 11, 17, R"({"x":{"a":1}})"},
      {R"({"x":{"a":1}})", {"x", "a"}, OnlyOne, 6, 11, R"({"x":{}})"},
      // A repeated key: the first occurrence is cut.
      {R"({"a":1,"a":2})", {"a"}, AtStart, 1, 7, R"({"a":2})"},
      {R"({"b":0,"a":1,"a":2})", {"a"}, AtMiddle, 6, 12, R"({"b":0,"a":2})"},
      {R"({"a":1})", {"b"}, NotFound, 0, 0, R"({"a":1})"},
      {R"({"a":1})", {"x", "a"}, NotFound, 0, 0, R"({"a":1})"},
      {R"({})", {"a"}, NotFound, 0, 0, R"({})"},
      {R"({"a":1})", {"a", "b"}, NotFound, 0, 0, "", "invalid type: integer `1`, expected a JSON object"},
      {R"("a")", {"a"}, NotFound, 0, 0, "", "invalid type: string \"a\", expected a JSON object"},
      // The object that holds the member is read to its end.
      {R"({"a":1,)", {"a"}, NotFound, 0, 0, "", "EOF while parsing"},
      {"{\"a\":1,\"x\":\"\xFF\"}", {"a"}, NotFound, 0, 0, "", "Invalid UTF-8 characters in json"},
      // A missing key is looked for without reading UTF-8.
      {"{\"x\":\"\xFF\"}", {"a"}, NotFound, 0, 0, "{\"x\":\"\xFF\"}"},
  };
  for (const auto& c : cases) {
    const DeletePropertyOutcome out = detectDeleteProperty(c.text, c.keys);
    if (!succeedsAsExpected(out, c)) continue;
    EXPECT_EQ(out.value().kind, c.kind) << c.text;
    EXPECT_EQ(out.value().start, c.start) << c.text;
    EXPECT_EQ(out.value().end, c.end) << c.text;
    std::string left(c.text);
    left.erase(out.value().start, out.value().end - out.value().start);
    EXPECT_EQ(left, c.leaving) << c.text;
  }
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
