// Passing over values of validated text: the unchecked skip ends exactly
// where the checking reader does.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "compared_kernels.h"
#include "json/document.h"
#include "json/scanner.h"
#include "json/simd/kernels.h"
#include "json/validated.h"

namespace packspan::json {
namespace {

// Only validation makes a ValidText, and only a ValidText a ValidScanner:
// no text reaches the unchecked walks by a conversion.
static_assert(!std::is_constructible_v<ValidText, std::string_view>);
static_assert(!std::is_constructible_v<ValidText, const char*>);
static_assert(!std::is_constructible_v<ValidScanner, std::string_view>);
static_assert(std::is_convertible_v<ValidText, std::string_view>);  // the checked walks take any text

// Random well-formed values; strings favour quotes, backslashes, brackets
// and lengths that put escapes across 64-byte block boundaries.
class Values {
 public:
  explicit Values(unsigned seed) : rng_(seed) {}

  std::string value(int depth = 0) {
    switch (pick(depth < 5 ? 8 : 5)) {
      case 0: return "null";
      case 1: return pick(2) ? "true" : "false";
      case 2: return pick(2) ? "-12.5e+3" : "0";
      case 3:
      case 4: return string();
      case 5:
      case 6: return container(depth, '{', '}');
      default: return container(depth, '[', ']');
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string space() { return pick(4) == 0 ? std::string(pick(3), ' ') + (pick(2) ? "\n\t" : "\r\n") : ""; }

  std::string string() {
    static const char* const pieces[] = {"a", "\\\\", "\\\"",    "{",   "}", "[", "]",
                                         ",", "\\n",  "\\u00e9", "\\/", ":", " "};
    std::string out = "\"";
    const int length = pick(4) == 0 ? 40 + pick(120) : pick(12);
    for (int i = 0; i < length; ++i) out += pieces[pick(13)];
    return out + "\"";
  }

  std::string container(int depth, char open, char close) {
    std::string out(1, open);
    const int count = pick(6);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += ",";
      out += space();
      if (open == '{') out += string() + space() + ":" + space();
      out += value(depth + 1) + space();
    }
    return out + close;
  }

  std::mt19937 rng_;
};

TEST(ValidatedSkip, EndsWhereTheCheckingReaderEnds) {
  Values values(20240601u);
  for (int round = 0; round < 3000; ++round) {
    // Padding before the value moves it across block boundaries; text after
    // it must not be taken in.
    const std::string prefix(static_cast<std::size_t>(round % 67), ' ');
    const std::string text = prefix + values.value() + (round % 2 ? " , [1]" : "");
    json::Scanner checking(text);
    std::size_t begin = 0;
    ASSERT_TRUE(checking.skipValue(&begin)) << text;
    EXPECT_EQ(skipValidatedValue(text, begin), checking.pos()) << text;
    // The kernels of every instruction set compared.
    if (text[begin] != '{' && text[begin] != '[') continue;
    for (const json::simd::Kernels* kernels : json::simd::comparedKernels()) {
      EXPECT_EQ(kernels->skipValidatedContainer(text, begin), checking.pos()) << kernels->name << " " << text;
    }
  }
}

TEST(ValidatedSkip, MembersOfAnObject) {
  const std::string object = R"({"a" : [1,{"}":"]\\"}] , "b\"":"x\\\\" ,"c":-1.5e3,"d":{}})";
  std::vector<std::pair<std::string, std::string>> members;
  forEachMember(validateDocument(object).value(), [&](std::string_view key, std::string_view raw) {
    members.emplace_back(key, raw);
    return true;
  });
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", R"([1,{"}":"]\\"}])"}, {"b\"", R"("x\\\\")"}, {"c", "-1.5e3"}, {"d", "{}"}};
  EXPECT_EQ(members, expected);
}

TEST(ValidatedSkip, StaysInsideTextThatIsNotValid) {
  for (const std::string& text :
       std::vector<std::string>{"[", "{\"a\":\"", "\"\\", "[\"\\\"]", "]]]", std::string(200, '[') + "\"\\"}) {
    EXPECT_LE(skipValidatedValue(text, 0), text.size()) << text;
    if (text[0] != '[' && text[0] != '{') continue;
    for (const json::simd::Kernels* kernels : json::simd::comparedKernels()) {
      EXPECT_LE(kernels->skipValidatedContainer(text, 0), text.size()) << kernels->name << " " << text;
    }
  }
}

}  // namespace
}  // namespace packspan::json
