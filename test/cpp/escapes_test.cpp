// decodeEscapes reads its body again after the string was scanned; memory
// that another thread rewrites can hold anything by then. Whatever it
// holds, nothing past the body is read and every escape gives something.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "json/scanner.h"

namespace packspan::json {
namespace {

// Decodes `body` from a heap block of exactly its size, so that a read past
// it is a read past the block.
std::string decodeExact(std::string_view body) {
  const auto block = std::make_unique<char[]>(body.size());
  body.copy(block.get(), body.size());
  std::string out;
  decodeEscapes(std::string_view(block.get(), body.size()), out);
  return out;
}

TEST(DecodeEscapes, MalformedEscapesDecodeToReplacementWithinTheBody) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string_view body;
    std::string decoded;
  } cases[] = {
      {"a\\", "a" + fffd},
      {"\\u12", fffd + "12"},
      {"\\uzz00", fffd + "zz00"},
      {"\\u00e9\\u0", "\xC3\xA9" + fffd + "0"},
      {"\\ud83d\\ude0", fffd + fffd + "de0"},
      {"\\ud83d\\", fffd + fffd},
      {"\\q", fffd},
      // Well-formed escapes are unchanged by the checks.
      {"\\ud83d\\ude00\\\"\\\\\\/\\b\\f\\n\\r\\t", "\xF0\x9F\x98\x80\"\\/\b\f\n\r\t"},
      {"\\ud800\\u0041", fffd + "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeExact(c.body), c.decoded) << c.body;
}

}  // namespace
}  // namespace packspan::json
