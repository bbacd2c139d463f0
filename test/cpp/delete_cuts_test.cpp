// The cuts that the deletes of many paths make (deleteCuts over
// locateMany): one cut a run of neighbours, by the rule of a single delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/delete_position.h"
#include "json/locate_many.h"

namespace packspan::json {
namespace {

// The text with the cuts of the paths marked `deletes` made, or "error".
std::string cutText(std::string_view text, const std::vector<std::vector<std::string_view>>& paths,
                    const std::vector<std::uint8_t>& deletes, std::vector<DeleteCut>* cutsOut = nullptr) {
  const std::vector<KeyPath> keyPaths(paths.begin(), paths.end());
  ManyPositions found;
  if (!locateMany(text, keyPaths, found).ok()) return "error";
  std::vector<DeleteCut> cuts = deleteCuts(found, deletes);
  std::vector<DeleteCut> backwards = cuts;
  std::sort(backwards.begin(), backwards.end(),
            [](const DeleteCut& a, const DeleteCut& b) { return a.start > b.start; });
  std::string out(text);
  // The last first, so that each cut's offsets still hold.
  for (const DeleteCut& cut : backwards) out.erase(cut.start, cut.end - cut.start);
  if (cutsOut != nullptr) *cutsOut = std::move(cuts);
  return out;
}

TEST(DeleteCuts, OneMemberAsADeleteOfItAlone) {
  const std::string_view texts[] = {R"({"a":1 , "b":2 })", R"({ "a": 1 , "b":2})", R"({ "a": 1 })",
                                    R"({"a":1,"b":2,"c":3})", R"({"x":{"a":1,"b":{"c":2}},"y":3})"};
  const std::vector<std::vector<std::string_view>> paths[] = {{{"a"}},      {{"b"}}, {{"c"}}, {{"x", "b"}},
                                                              {{"x", "a"}}, {{"y"}}, {{"x"}}};
  for (std::string_view text : texts) {
    for (const auto& path : paths) {
      const DeletePropertyOutcome one = detectDeleteProperty(text, PathKeys(path[0].begin(), path[0].end()));
      std::vector<DeleteCut> cuts;
      const std::string many = cutText(text, path, {1}, &cuts);
      if (!one.ok()) continue;
      std::string expected(text);
      if (one.value().kind != DeletePropertyKind::NotFound) {
        expected.erase(one.value().start, one.value().end - one.value().start);
        ASSERT_EQ(cuts.size(), 1u) << text;
        EXPECT_EQ(cuts[0].start, one.value().start) << text;
        EXPECT_EQ(cuts[0].end, one.value().end) << text;
        EXPECT_EQ(cuts[0].members, 1u);
      } else {
        EXPECT_TRUE(cuts.empty()) << text;
      }
      EXPECT_EQ(many, expected) << text;
    }
  }
}

TEST(DeleteCuts, RunsOfNeighboursAreOneCut) {
  const std::string_view text = R"({ "a": 1, "b": 2, "c": 3, "d": 4 })";
  std::vector<DeleteCut> cuts;
  EXPECT_EQ(cutText(text, {{"b"}, {"c"}}, {1, 1}, &cuts), R"({ "a": 1, "d": 4 })");
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].members, 2u);
  EXPECT_EQ(cutText(text, {{"b"}, {"a"}}, {1, 1}), R"({ "c": 3, "d": 4 })");
  EXPECT_EQ(cutText(text, {{"d"}, {"c"}}, {1, 1}), R"({ "a": 1, "b": 2 })");
  EXPECT_EQ(cutText(text, {{"a"}, {"c"}}, {1, 1}, &cuts), R"({ "b": 2, "d": 4 })");
  EXPECT_EQ(cuts.size(), 2u);
  EXPECT_EQ(cutText(text, {{"d"}, {"b"}, {"a"}, {"c"}}, {1, 1, 1, 1}, &cuts), R"({ })");
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].members, 4u);
}

TEST(DeleteCuts, OnlyFoundDeletesWithoutTwinOrAncestorCut) {
  const std::string_view text = R"({"a":{"x":1,"y":2},"b":3})";
  // A set (not marked) cuts nothing; a missing path neither.
  EXPECT_EQ(cutText(text, {{"b"}, {"a", "y"}, {"q"}}, {0, 1, 1}), R"({"a":{"x":1},"b":3})");
  // A twin or a path inside another is cut with it, once.
  EXPECT_EQ(cutText(text, {{"a"}, {"a", "x"}, {"a"}}, {1, 1, 1}), R"({"b":3})");
  // In two objects: a cut each, ordered by object.
  std::vector<DeleteCut> cuts;
  EXPECT_EQ(cutText(text, {{"b"}, {"a", "x"}}, {1, 1}, &cuts), R"({"a":{"y":2}})");
  ASSERT_EQ(cuts.size(), 2u);
  EXPECT_LT(cuts[0].object, cuts[1].object);
}

}  // namespace
}  // namespace packspan::json
