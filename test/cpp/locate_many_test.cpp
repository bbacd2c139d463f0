// Many paths in one pass: what each path and each object on a path gets.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/locate_many.h"

namespace packspan::json {
namespace {

using Status = PathPosition::Status;

// `error` stays empty on success. `found` is handed to locateMany whatever the outcome, so each
// test rules out an error before it reads a position.
struct Located {
  std::optional<JsonError> error;
  ManyPositions found;
};

Located locate(std::string_view text, const std::vector<std::vector<std::string_view>>& paths) {
  std::vector<KeyPath> keyPaths(paths.begin(), paths.end());
  Located out;
  // `Status` alone means PathPosition::Status here because of the alias above, so the type of the
  // call's result needs its namespace.
  const json::Status located = locateMany(text, keyPaths, out.found);
  if (!located.ok()) out.error = located.error();
  return out;
}

TEST(LocateMany, MembersTheirNeighboursAndTheirObjects) {
  //                     0         1         2         3
  //                     0123456789012345678901234567890123456
  const std::string_view text = R"({"a": {"x": 1, "y": [2]}, "b": {}})";
  // Answers come back in the order asked: p[3] is for ["b", "c"] and p[5] for ["b"], although the
  // shorter path is given after the longer one.
  const Located r = locate(text, {{"a", "y"}, {"a", "x"}, {"a", "z"}, {"b", "c"}, {"q", "r"}, {"b"}});
  ASSERT_FALSE(r.error);
  const auto& p = r.found.paths;
  ASSERT_EQ(p.size(), 6u);

  EXPECT_EQ(p[0].status, Status::Found);
  EXPECT_EQ(text.substr(p[0].valueStart, p[0].valueEnd - p[0].valueStart), "[2]");
  EXPECT_EQ(p[0].nameStart, 15u);
  EXPECT_EQ(p[0].index, 1u);
  EXPECT_EQ(p[0].previousEnd, 13u);  // the end of `1`
  // No comma follows "y": it is the last member, and the closing brace comes straight after its
  // value.
  EXPECT_EQ(p[0].commaAfter, kNoOffset);

  EXPECT_EQ(p[1].index, 0u);
  EXPECT_EQ(p[1].previousEnd, 7u);  // just after the brace
  EXPECT_EQ(p[1].commaAfter, 13u);
  // `parent` is an index into `found.objects`, and paths that end in the same object share one
  // entry.
  EXPECT_EQ(p[1].parent, p[0].parent);

  // The object at "a" exists but has no "z", so the path still gets a parent and the object's own
  // offsets can be looked up.
  EXPECT_EQ(p[2].status, Status::Absent);
  EXPECT_EQ(p[2].parent, p[0].parent);
  const ObjectPosition& a = r.found.objects[p[0].parent];
  EXPECT_EQ(a.brace, 6u);
  // `close` is the offset of the brace itself, not the one past it. It equals lastValueEnd here
  // because no space separates `[2]` from the brace.
  EXPECT_EQ(a.close, 23u);
  EXPECT_EQ(a.count, 2u);
  EXPECT_EQ(a.lastValueStart, 20u);
  EXPECT_EQ(a.lastValueEnd, 23u);
  EXPECT_EQ(a.holderNameStart, 1u);
  EXPECT_EQ(a.depth, 1u);

  EXPECT_EQ(p[3].status, Status::Absent);
  const ObjectPosition& b = r.found.objects[p[3].parent];
  EXPECT_EQ(b.count, 0u);
  EXPECT_EQ(text.substr(b.brace, b.close + 1 - b.brace), "{}");

  // Unlike "z" above, "r" has no object to be absent from, since the root has no "q".
  EXPECT_EQ(p[4].status, Status::ParentNotFound);
  EXPECT_EQ(p[4].parent, kNoOffset);

  EXPECT_EQ(p[5].status, Status::Found);
  EXPECT_EQ(r.found.objects[p[5].parent].depth, 0u);
  EXPECT_EQ(r.found.objects[p[5].parent].count, 2u);
  // ["b"] names a proper prefix of ["b", "c"].
  EXPECT_EQ(p[3].ancestor, 5u);
}

TEST(LocateMany, TwinsAndPrefixesAmongThePaths) {
  // `twin` and `ancestor` hold indexes into this list: path 2 repeats path 0, so the later one
  // points to the earlier and path 0 has no twin.
  const Located r = locate(R"({"a":{"b":{"c":1}}})", {{"a", "b", "c"}, {"a"}, {"a", "b", "c"}, {"a", "b"}});
  ASSERT_FALSE(r.error);
  const auto& p = r.found.paths;
  EXPECT_EQ(p[0].twin, kNoOffset);
  EXPECT_EQ(p[2].twin, 0u);
  EXPECT_EQ(p[0].ancestor, 3u);  // the nearest prefix, not the first one given
  EXPECT_EQ(p[3].ancestor, 1u);
  EXPECT_EQ(p[1].ancestor, kNoOffset);
  for (const PathPosition& path : p) EXPECT_EQ(path.status, Status::Found);
}

TEST(LocateMany, TheFirstOfRepeatedNamesWinsAndEscapesAreDecoded) {
  const std::string_view text = R"({"a":1,"\u0061":2,"b":{"c":3},"b":{"d":4}})";
  const Located r = locate(text, {{"a"}, {"b", "c"}, {"b", "d"}});
  ASSERT_FALSE(r.error);
  EXPECT_EQ(text[r.found.paths[0].valueStart], '1');
  EXPECT_EQ(r.found.paths[1].status, Status::Found);
  EXPECT_EQ(r.found.paths[2].status, Status::Absent);  // only the first "b" is read
}

TEST(LocateMany, TheWholeTextIsChecked) {
  struct Case {
    std::string_view text;
    std::vector<std::vector<std::string_view>> paths;
    ErrorKind kind;
    std::uint64_t offset;
  };
  // The offsets point at the byte that breaks the rule: in the second text the `]` after `[1,` is
  // at 14, and in the third the text ends at 11. A path that runs into a string or an array fails
  // at the start of that value. All but the last two texts contain the member "a" intact, yet the
  // call still fails.
  const Case cases[] = {
      {R"({"a":1} x)", {{"a"}}, ErrorKind::TrailingCharacters, 8},
      {R"({"a":1,"b":[1,]})", {{"a"}}, ErrorKind::TrailingComma, 14},
      {R"({"a":1,"b":)", {{"a"}}, ErrorKind::Eof, 11},
      {"{\"a\":1,\"b\":\"\xff\"}", {{"a"}}, ErrorKind::InvalidUtf8, 12},
      {R"({"a":1,"b":"x"})", {{"b", "c"}}, ErrorKind::Custom, 11},
      {R"([{"a":1}])", {{"a"}}, ErrorKind::Custom, 0},
      {"", {}, ErrorKind::Eof, 0},
  };
  for (const Case& c : cases) {
    const Located r = locate(c.text, c.paths);
    ASSERT_TRUE(r.error) << c.text;
    EXPECT_EQ(r.error->kind, c.kind) << c.text;
    EXPECT_EQ(r.error->offset, c.offset) << c.text;
  }
  // With no paths, any one value will do.
  EXPECT_FALSE(locate(" [1] ", {}).error);
}

}  // namespace
}  // namespace packspan::json
