// The texts of a summary's `time` and `versions` are views: of the document
// where a string has no escape, else of decoded copies that the record keeps
// and carries along when it is moved. And the map behind `time`: lookups
// in both its linear and its hashed form.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "json/document.h"
#include "package/meta_info.h"
#include "package/ordered_map.h"

namespace packspan::package {
namespace {

bool inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

TEST(MetaInfoTexts, PlainTextsViewTheDocumentAndEscapedOnesSurviveAMove) {
  // Escaped keys and values, many of them (the decoded copies outgrow one
  // block of their store), between plain ones.
  std::string document = R"({"versions":{)";
  std::string time = R"("time":{"created":"c")";
  constexpr int kVersions = 300;
  for (int i = 0; i < kVersions; ++i) {
    const std::string n = std::to_string(i);
    const bool escaped = i % 3 == 0;
    document.append(i ? ",\"" : "\"").append(escaped ? "1.\\u0030." : "1.0.").append(n).append(R"(":{})");
    time += ",\"1.0." + n + "\":\"" + (escaped ? "t\\n" : "t ") + n + "\"";
  }
  document += "}," + time + "}}";

  MetaInfoRaw read;
  ASSERT_TRUE(readMetaInfo(json::validateDocument(document).value(), read).ok());
  const MetaInfoRaw meta = std::move(read);
  read = MetaInfoRaw{};  // nothing of the moved-from record is used

  ASSERT_EQ(meta.versionKeys.size(), static_cast<std::size_t>(kVersions));
  ASSERT_TRUE(meta.time.entries.has_value());
  const auto& entries = meta.time.entries->entries();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kVersions + 1));
  EXPECT_EQ(entries[0].first, "created");
  for (int i = 0; i < kVersions; ++i) {
    const std::string n = std::to_string(i);
    const bool escaped = i % 3 == 0;
    const std::string_view key = meta.versionKeys[i];
    EXPECT_EQ(key, "1.0." + n);
    EXPECT_EQ(inside(key, document), !escaped) << key;
    const auto& [timeKey, value] = entries[i + 1];
    EXPECT_EQ(timeKey, "1.0." + n);
    EXPECT_TRUE(inside(timeKey, document)) << timeKey;
    EXPECT_EQ(value, (escaped ? "t\n" : "t ") + n);
    EXPECT_EQ(inside(value, document), !escaped) << value;
  }
}

// `k0`, `k1`, ...
std::string key(std::size_t i) {
  std::string out = "k";
  out += std::to_string(i);
  return out;
}

// Below and above the size up to which keys are searched linearly.
TEST(OrderedMap, FindsEveryKeyAndOnlyThose) {
  for (const std::size_t keys : {3u, 8u, 9u, 200u}) {
    OrderedMap<int, std::string_view> map;
    std::deque<std::string> texts;
    for (std::size_t i = 0; i < keys; ++i) map.insert(texts.emplace_back(key(i)), static_cast<int>(i));
    map.insert("k0", -1);  // a repeat keeps its place
    ASSERT_EQ(map.size(), keys);
    EXPECT_EQ(map.entries()[0].second, -1);
    for (std::size_t i = 0; i < keys; ++i) EXPECT_EQ(map.find(key(i)), i) << keys;
    EXPECT_EQ(map.find(key(keys)), keys);
    EXPECT_EQ(map.find(""), keys);
  }
}

}  // namespace
}  // namespace packspan::package
