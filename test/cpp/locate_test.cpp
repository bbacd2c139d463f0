// Path lookup over texts: spans, misses and failures.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/locate.h"
#include "json/scanner.h"

namespace packspan::json {
namespace {

// An `end` of 0 can stand for a miss because a value has at least one byte, so a found one never
// ends at 0.
struct LocateCase {
  std::string_view text;
  PathKeys keys;
  // Found: start/end; NotFound: start = end = 0 and !fails; Failed: message prefix.
  std::uint32_t start, end;
  std::string_view failure;
};

TEST(Locate, SpansMissesAndFailures) {
  const LocateCase cases[] = {
      {R"({"a":{"b":[1,2]}})", {"a", "b"}, 10, 15, ""},
      {R"({"a":{"b":[1,2]}})", {"a"}, 5, 16, ""},
      {R"({"a":{"b":[1,2]}})", {"a", "c"}, 0, 0, ""},
      {R"({"a":{"b":[1,2]}})", {"a", "b", "c"}, 0, 0, "invalid type: sequence, expected a JSON object"},
      {R"({"a": "x" })", {"a"}, 6, 9, ""},
      {R"({"a":1,"a":2})", {"a"}, 5, 6, ""},
      {R"({"\u0061":1})", {"a"}, 10, 11, ""},
      {R"({"\u0061":1})", {"\\u0061"}, 0, 0, ""},
      {R"({"":5})", {""}, 4, 5, ""},
      {R"({"a": [ 1 ] })", {"a"}, 6, 11, ""},
      {R"({"a":1} trailing garbage)", {"a"}, 5, 6, ""},
      {R"({"a":1,"b":)", {"a"}, 5, 6, ""},
      {R"({"a":1,"b":)", {"b"}, 0, 0, "EOF while parsing"},
      {R"({})", {"a"}, 0, 0, ""},
      {R"({"a":1})", {"b"}, 0, 0, ""},
      {R"({"a":1,})", {"b"}, 0, 0, "Expected this character to be '\"' or '}'"},
      {R"({"a":"s"})", {"a", "x"}, 0, 0, "invalid type: string \"s\", expected a JSON object"},
      {R"({"a":-12})", {"a", "x"}, 0, 0, "invalid type: integer `-12`, expected a JSON object"},
      {R"({"a":1.5e0})", {"a", "x"}, 0, 0, "invalid type: floating point `1.5`, expected a JSON object"},
      {R"({"a":true})", {"a", "x"}, 0, 0, "invalid type: boolean `true`, expected a JSON object"},
      {R"({"a":null})", {"a", "x"}, 0, 0, "invalid type: null, expected a JSON object"},
      {R"({"a":nul})", {"a", "x"}, 0, 0, "Invalid literal"},
      {R"({"a":@})", {"a", "x"}, 0, 0, "Invalid JSON value"},
      {R"([1])", {"a"}, 0, 0, "invalid type: sequence, expected a JSON object"},
      {"", {"a"}, 0, 0, "EOF while parsing"},
      {"{\"x\":\"\xFF\",\"a\":1}", {"a"}, 0, 0, "Invalid UTF-8 characters in json"},
      {"{\"a\":1,\"x\":\"\xFF\"}", {"a"}, 5, 6, ""},
      {"{\"x\":\"\xFF\"}", {"a"}, 0, 0, ""},
      {R"(  [1, 2] )", {}, 2, 8, ""},
  };
  for (const auto& c : cases) {
    const Lookup out = locateValue(c.text, c.keys);
    // An expected failure is settled first, because its row also has an `end` of 0 and would
    // otherwise read as a miss.
    if (!c.failure.empty()) {
      ASSERT_FALSE(out.ok()) << c.text;
      EXPECT_EQ(out.error().text().substr(0, c.failure.size()), c.failure) << c.text;
      continue;
    }
    ASSERT_TRUE(out.ok()) << c.text << " " << out.error().text();
    if (c.end == 0) {
      EXPECT_FALSE(out.value().has_value()) << c.text;
    } else {
      ASSERT_TRUE(out.value().has_value()) << c.text;
      const ValueSpan span = spanOf(*out.value());
      EXPECT_EQ(span.start, c.start) << c.text;
      EXPECT_EQ(span.end, c.end) << c.text;
    }
  }
}

TEST(Locate, InvalidUtf8IsReportedAtItsFirstByte) {
  // The string opens at 5 and `ok` takes 6 and 7, so the cut-off three-byte character starts at 8.
  // That lead byte is the offset expected, not 10, where its third byte is missing.
  const std::string text = "{\"x\":\"ok\xE2\x82\",\"a\":1}";
  const Lookup out = locateValue(text, {"a"});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().kind, ErrorKind::InvalidUtf8);
  EXPECT_EQ(out.error().offset, 8u);
}

TEST(Locate, KeysAfterDeepValuesAreFound) {
  // With this many open brackets, a walk that used one call frame for each level could exhaust the
  // stack before it reached "k".
  const std::size_t depth = 200000;
  const std::string text = "{\"deep\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"k\":true}";
  const Lookup out = locateValue(text, {"k"});
  ASSERT_TRUE(out.ok() && out.value().has_value());
  EXPECT_EQ(text.substr(out.value()->begin, out.value()->length), "true");
}

// Long objects are looked through in blocks of many members at once: what
// lies before the key is checked as member by member, and what lies after
// the value found is never read.
TEST(Locate, LongObjectsCheckWhatLiesBeforeTheKeyOnly) {
  // 600 members of some 60 bytes; member `at` is written as `special`.
  const auto object = [](std::size_t at, const std::string& special) {
    std::string text = "{";
    for (std::size_t i = 0; i < 600; ++i) {
      if (i != 0) text += ",\n  ";
      text += i == at ? special : "\"v" + std::to_string(i) + R"(": {"dist": {"shasum": "x\u00e9"}, "n": [1, 2.5]})";
    }
    return text + "}";
  };
  struct Case {
    std::string special;
    std::string key;
    std::string_view expected;   // the value's text; empty for none
    ErrorKind kind;              // when it fails:
    std::string_view erroneous;  // the text from the error's offset on
  };
  // A filler for rows that expect no error: `kind` is compared only when `erroneous` is not empty.
  constexpr auto kNone = ErrorKind::Custom;
  constexpr std::string_view kVersion = R"({"dist": {"shasum": "x\u00e9"}, "n": [1, 2.5]})";
  const Case cases[] = {
      {R"("k": 7)", "k", "7", kNone, ""},
      {R"("k": 7)", "v599", kVersion, kNone, ""},
      {R"("k": [1,])", "v599", "", ErrorKind::TrailingComma, "],\n  \"v501"},
      {R"("k": {"a" 1})", "v599", "", ErrorKind::ExpectedColon, "1},\n  \"v501"},
      {R"("k": 1 2)", "v599", "", ErrorKind::ExpectedObjectCommaOrEnd, "2,\n  \"v501"},
      {R"("k": [1,])", "v300", kVersion, kNone, ""},
      {R"("k": [1,])", "absent", "", ErrorKind::TrailingComma, "],\n  \"v501"},
      {"\"k\": \"\xC3\x28\"", "v599", "", ErrorKind::InvalidUtf8, "\xC3\x28\""},
      {"\"k\": \"\xC3\x28\"", "absent", "", kNone, ""},
      {"\"k\": \"caf\xC3\xA9\"", "v599", kVersion, kNone, ""},
      {R"("\u006b": 8)", "k", "8", kNone, ""},
      {R"("\u006c": 8)", "k", "", kNone, ""},
      {R"("k": 8)", "\"k", "", kNone, ""},
  };
  for (const Case& c : cases) {
    const std::string text = object(500, c.special);
    const Lookup out = locateValue(text, {c.key});
    const std::string label = c.special + " " + c.key;
    if (!c.erroneous.empty()) {
      ASSERT_FALSE(out.ok()) << label;
      EXPECT_EQ(out.error().kind, c.kind) << label;
      // Comparing the text from the offset on pins the position without counting bytes through 500
      // members: "v501" occurs once, right after the special member.
      EXPECT_EQ(text.substr(out.error().offset, c.erroneous.size()), c.erroneous) << label;
      continue;
    }
    ASSERT_TRUE(out.ok()) << label << " " << out.error().text();
    if (c.expected.empty()) {
      EXPECT_FALSE(out.value().has_value()) << label;
    } else {
      ASSERT_TRUE(out.value().has_value()) << label;
      EXPECT_EQ(text.substr(out.value()->begin, out.value()->length), c.expected) << label;
    }
  }
}

}  // namespace
}  // namespace packspan::json
