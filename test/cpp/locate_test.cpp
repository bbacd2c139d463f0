// Path lookup over texts: spans, misses and failures.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/locate.h"
#include "json/scanner.h"

namespace packspan::json {
namespace {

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
  const std::string text = "{\"x\":\"ok\xE2\x82\",\"a\":1}";
  const Lookup out = locateValue(text, {"a"});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().kind, ErrorKind::InvalidUtf8);
  EXPECT_EQ(out.error().offset, 8u);
}

TEST(Locate, KeysAfterDeepValuesAreFound) {
  const std::size_t depth = 200000;
  const std::string text = "{\"deep\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"k\":true}";
  const Lookup out = locateValue(text, {"k"});
  ASSERT_TRUE(out.ok() && out.value().has_value());
  EXPECT_EQ(text.substr(out.value()->begin, out.value()->length), "true");
}

}  // namespace
}  // namespace packspan::json
