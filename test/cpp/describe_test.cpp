// Values named in messages: a string's content and an integer's text are
// quoted up to 64 bytes, cut at a character boundary and marked with "...".
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/describe.h"

namespace packspan::json {
namespace {

std::string times(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string quote(std::string_view body) {
  std::string out(1, '"');
  out += body;
  out += '"';
  return out;
}

TEST(DescribeValue, QuotesExcerptsCutAtCharacterBoundaries) {
  const std::string a62 = times("a", 62), a63 = times("a", 63), a64 = times("a", 64);
  const struct {
    std::string raw;
    std::string described;
  } cases[] = {
      {quote(a64), "string \"" + a64 + "\""},
      {quote(a64 + "b"), "string \"" + a64 + "...\""},
      {quote(times("a", 1000000)), "string \"" + a64 + "...\""},
      // A two-byte character that would end past byte 64 is left out whole.
      {quote(a62 + "\xC3\xA9"), "string \"" + a62 + "\xC3\xA9\""},
      {quote(a63 + "\xC3\xA9"), "string \"" + a63 + "...\""},
      // So is one written as an escape, or as a surrogate pair of escapes.
      {quote(a63 + "\\u00e9"), "string \"" + a63 + "...\""},
      {quote(times("a", 60) + "\\ud83d\\ude00"), "string \"" + times("a", 60) + "\xF0\x9F\x98\x80\""},
      {quote(times("a", 61) + "\\ud83d\\ude00"), "string \"" + times("a", 61) + "...\""},
      // Escapes decode before the count; control characters are escaped after it.
      {quote(times("\\n", 100)), "string \"" + times("\\n", 64) + "...\""},
      {quote(times("\\u0041", 100)), "string \"" + times("A", 64) + "...\""},
      {times("7", 64), "integer `" + times("7", 64) + "`"},
      {"-" + times("7", 100), "integer `-" + times("7", 63) + "...`"},
      {"1.5", "floating point `1.5`"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeValue(c.raw), c.described) << c.raw.substr(0, 80);
}

}  // namespace
}  // namespace packspan::json
