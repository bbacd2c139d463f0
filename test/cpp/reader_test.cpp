// The reader's syntax checks, error offsets, rendering and depth handling.
#include <gtest/gtest.h>

#include <pthread.h>
#include <algorithm>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compared_kernels.h"
#include "json/error.h"
#include "json/fast_skip.h"
#include "json/scanner.h"
#include "json/simd/kernels.h"
#include "json/utf8.h"

namespace packspan::json {
namespace {

struct SkipCase {
  std::string_view text;
  ErrorKind kind;  // Custom: accepted
  std::size_t offset;
};

// Validation of one whole value, as the Package constructor does it.
JsonError validate(std::string_view text, bool& ok) {
  Scanner s(text);
  ok = s.skipValue();
  if (!ok) return s.takeError();
  s.skipWhitespace();
  if (!s.atEnd()) {
    ok = false;
    return JsonError::at(ErrorKind::TrailingCharacters, s.pos());
  }
  return {};
}

TEST(Reader, SkipValueReportsKindAndOffset) {
  // clang-format off
  const SkipCase cases[] = {
      {R"({"a":[1,2,{"b":null}],"c":"x"})", ErrorKind::Custom, 0},
      {R"( [ ] )",                           ErrorKind::Custom, 0},
      {R"(-0.5e+10)",                        ErrorKind::Custom, 0},
      {R"("\u00e9\ud83d\ude00\n")",          ErrorKind::Custom, 0},
      {"",                                   ErrorKind::Eof, 0},
      {"   ",                                ErrorKind::Eof, 3},
      {R"({"a":)",                           ErrorKind::Eof, 5},
      {R"({"a" 1})",                         ErrorKind::ExpectedColon, 5},
      {R"([1 2])",                           ErrorKind::ExpectedArrayCommaOrEnd, 3},
      {R"({"a":1 "b":2})",                   ErrorKind::ExpectedObjectCommaOrEnd, 7},
      {R"([tru])",                           ErrorKind::InvalidLiteral, 4},
      {R"([nul)",                            ErrorKind::Eof, 4},
      {R"([x])",                             ErrorKind::InvalidValue, 1},
      {R"(["\x"])",                          ErrorKind::InvalidEscape, 3},
      {R"(["\u12G4"])",                      ErrorKind::InvalidEscape, 6},
      {R"([-])",                             ErrorKind::InvalidNumber, 2},
      {R"([1.])",                            ErrorKind::InvalidNumber, 3},
      {R"([1e])",                            ErrorKind::InvalidNumber, 3},
      {R"([.5])",                            ErrorKind::InvalidValue, 1},
      {"[\"a\x01\"]",                        ErrorKind::ControlCharacter, 3},
      {R"({1:2})",                           ErrorKind::ExpectedQuoteOrObjectEnd, 1},
      {R"({"a":1,})",                        ErrorKind::ExpectedQuoteOrObjectEnd, 7},
      {R"([1,])",                            ErrorKind::TrailingComma, 3},
      {R"({"a":1} x)",                       ErrorKind::TrailingCharacters, 8},
      {R"([01])",                            ErrorKind::ExpectedArrayCommaOrEnd, 2},
      {R"(["abc)",                           ErrorKind::Eof, 5},
      {"\xEF\xBB\xBF{}",                     ErrorKind::InvalidValue, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    bool ok = false;
    const JsonError e = validate(c.text, ok);
    if (c.kind == ErrorKind::Custom) {
      EXPECT_TRUE(ok) << c.text << ": " << e.text();
    } else {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_EQ(e.kind, c.kind) << c.text << ": " << e.text();
      EXPECT_EQ(e.offset, c.offset) << c.text;
    }
  }
}

TEST(Reader, LongStringsAreScannedToTheirEnd) {
  // Specials at every position relative to the 16-byte blocks.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string body(40, 'x');
    body[at] = '\\';
    body.insert(at + 1, 1, 'n');
    const std::string text = "\"" + body + "\"";
    Scanner s(text);
    ASSERT_TRUE(s.skipValue()) << at;
    EXPECT_EQ(s.pos(), text.size());
    std::string bad(42, 'y');
    bad.front() = bad.back() = '"';
    bad[at + 1] = '\x1f';
    Scanner t(bad);
    ASSERT_FALSE(t.skipValue());
    EXPECT_EQ(t.error().kind, ErrorKind::ControlCharacter);
    EXPECT_EQ(t.error().offset, at + 1);
  }
}

TEST(Reader, DecodesEscapesAndLoneSurrogates) {
  const struct {
    std::string_view raw;
    std::string_view decoded;
    // clang-format off
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t"},
      {R"("\u0061\u00e9\u20ac")", "a\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("\udfaa!")", "\xEF\xBF\xBD!"},
      {R"("\ud800\u0041")", "\xEF\xBF\xBD" "A"},
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {R"("\u0000")", std::string_view("\0", 1)},
  };
  // clang-format on
  for (const auto& c : cases) {
    Scanner s(c.raw);
    std::string scratch;
    std::string_view out;
    ASSERT_TRUE(s.readString(out, scratch)) << c.raw;
    EXPECT_EQ(out, c.decoded) << c.raw;
  }
}

TEST(Utf8, FindsTheFirstIllFormedSequence) {
  const struct {
    std::string_view text;
    std::size_t bad;
    // clang-format off
  } cases[] = {
      {"plain ascii text that is long enough for words", 46},
      {"caf\xC3\xA9", 5},
      {"\xF0\x9F\x98\x80 ok", 7},
      {"ab\xFF", 2},
      {"ab\xC0\xAF", 2},            // overlong
      {"ab\xED\xA0\x80", 2},        // encoded surrogate
      {"ab\xF4\x90\x80\x80", 2},    // above U+10FFFF
      {"12345678\xE2\x82", 8},      // cut at the end
      {"\x80", 0},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(findInvalidUtf8(c.text), c.bad) << c.text;
}

// Each instruction set's check finds the first ill-formed sequence where
// the sequence-by-sequence one does, wherever the sequences lie against
// its blocks.
TEST(Utf8, KernelsFindTheSameSequence) {
  // clang-format off
  const std::string_view sequences[] = {
      "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
      "\x80", "\xBF", "\xC0\xAF", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC3\xA9\xA9",
      "\xE2\x82\xAC\x80", "\xC3\x41", "\xE2\x41\xAC", "\xF0\x9F\x41\x80", "\xC3\xC3\xA9",
  };
  // clang-format on
  const std::string mixed = [] {
    std::string text;
    while (text.size() < 300) text += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    return text;
  }();
  for (const simd::Kernels* kernels : simd::comparedKernels()) {
    const auto agree = [&](const std::string& text) {
      EXPECT_EQ(kernels->findInvalidUtf8(text), findInvalidUtf8(text)) << kernels->name << ": " << text;
    };
    // After any number of ASCII bytes, with ASCII or nothing after it.
    for (const std::string_view sequence : sequences) {
      for (std::size_t before = 0; before <= 130; ++before) {
        for (const std::size_t after : {0, 1, 70}) {
          agree(std::string(before, 'a') + std::string(sequence) + std::string(after, 'z'));
        }
      }
    }
    // Amid other sequences: cut at every length, and spoiled at every byte.
    for (std::size_t n = 0; n <= mixed.size(); ++n) agree(mixed.substr(0, n));
    for (std::size_t at = 0; at < mixed.size(); ++at) {
      for (const char spoiler : {'\xFF', 'a', '\x80'}) {
        std::string text = mixed;
        text[at] = spoiler;
        agree(text);
      }
    }
  }
}

TEST(Utf8, ConvertsToUtf16WithReplacements) {
  const struct {
    std::string_view text;
    std::u16string units;
    // clang-format off
  } cases[] = {
      {"plain ascii, more than eight bytes", u"plain ascii, more than eight bytes"},
      {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
      {"a\xF0\x9F\x98\x80" "b", u"a\U0001F600b"},  // a surrogate pair
      {"ab\xFF" "cd", u"ab\uFFFDcd"},
      {"ab\xED\xA0\x80", u"ab\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate, byte by byte
      {"12345678\xE2\x82", u"12345678\uFFFD"},      // cut at the end: one replacement
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(utf16Length(c.text), c.units.size()) << c.text;
    std::u16string out(c.units.size() + 1, u'#');
    EXPECT_EQ(writeUtf16(c.text, out.data()) - out.data(), static_cast<std::ptrdiff_t>(c.units.size())) << c.text;
    out.pop_back();
    EXPECT_EQ(out, c.units) << c.text;
  }
}

TEST(Render, AddsLineColumnAndExcerpt) {
  EXPECT_EQ(renderError(JsonError::at(ErrorKind::Eof, 13), R"({"a":1,"b":2,)"),
            "EOF while parsing at line 1 column 14\n\n\t1,\"b\":2,\n\t........^\n");
  EXPECT_EQ(renderError(JsonError::at(ErrorKind::Eof, 0), ""), "EOF while parsing at line 1 column 1\n\n\t\n\t^\n");
  EXPECT_EQ(renderError(JsonError::at(ErrorKind::InvalidValue, 6), "{\n\"a\":}"),
            "Invalid JSON value at line 2 column 5\n\n\t{\n\"a\":}\n\t......^\n");
  EXPECT_EQ(renderError(JsonError::at(ErrorKind::InvalidValue, 3), "[1,x,2,3,4,5,6,7]"),
            "Invalid JSON value at line 1 column 4\n\n\t[1,x,2,3,4,\n\t...^.......\n");
  EXPECT_EQ(renderError(tooLargeError(4294967296), "{}"),
            "Only support JSON less than 4 GB, the input JSON is too large here, len is 4294967296");
}

TEST(Render, WindowDoesNotCutCharacters) {
  // "é" is two bytes: a window edge on its second byte moves outward.
  const std::string text = "[\"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\",x]";
  const std::size_t offset = 15;  // ','
  const std::string out = renderError(JsonError::at(ErrorKind::InvalidValue, offset), text);
  EXPECT_NE(out.find("\t\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\",x]\n\t.........^..\n"), std::string::npos) << out;
  // A run of continuation bytes longer than the widening limit is cut, and
  // the cut sequence shows as U+FFFD.
  std::string cut(31, '\x80');
  cut.front() = 'a';
  const std::string shown = renderError(JsonError::at(ErrorKind::InvalidUtf8, 1), cut);
  EXPECT_NE(shown.find("\ta\xEF\xBF\xBD"), std::string::npos) << shown;
  EXPECT_NE(shown.find(std::string("\t.^").append(16, '.').append("\n")), std::string::npos) << shown;
}

// The fast skip (the kernels of every instruction set compared:
// comparedKernels) and the precise one must agree on every input,
// accepting the same values and ending at the same byte: the fast one
// decides, the precise one explains a rejection. The text is copied to a
// buffer of its exact size, so that a sanitized build sees any read past
// its end.
::testing::AssertionResult skipsAgree(std::string_view text, std::size_t start) {
  const std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  const char* const begin = exact.get();
  const char* const end = begin + text.size();
  Scanner precise(std::string_view(begin, text.size()), start);
  const bool ok = precise.skipValuePrecisely();
  for (const simd::Kernels* kernels : simd::comparedKernels()) {
    const char* const fast = kernels->skipValue(begin + start, end);
    if ((fast != nullptr) != ok || (ok && static_cast<std::size_t>(fast - begin) != precise.pos())) {
      return ::testing::AssertionFailure()
             << kernels->name << " fast skip ends at " << (fast ? fast - begin : -1) << ", precise "
             << (ok ? static_cast<long>(precise.pos()) : -1L) << " in (" << text.size() << " bytes) " << text;
    }
  }
  if (text[start] != '{' && text[start] != '[') return ::testing::AssertionSuccess();
  // A container read as it is copied gives the same answer about the copy,
  // which ends up whole; with nothing copied ahead, the copy is as short as
  // the reading allows.
  const std::size_t size = text.size() - start;
  for (const std::size_t ahead : {std::size_t{0}, kCopyAhead}) {
    for (const simd::Kernels* kernels : simd::comparedKernels()) {
      const std::unique_ptr<char[]> to(new char[size]);
      to[0] = begin[start];
      std::size_t ascii = 0;
      const char* fast = kernels->copySkipContainer(begin + start, to.get(), size, 1, ahead, &ascii);
      // All ASCII is seen as such; otherwise the ASCII prefix ends at the
      // first block that is not ASCII, and a container holds no other byte
      // from 0x80 on before it.
      const auto isHigh = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
      const char* const copy = to.get();
      const bool textAscii = std::none_of(begin + start, end, isHigh);
      const bool asciiRight =
          (!textAscii || ascii == size) &&
          (ascii == size ||
           (ascii % 64 == 0 && std::any_of(copy + ascii, copy + std::min(ascii + 64, size), isHigh))) &&
          (fast == nullptr || std::none_of(copy, std::min(copy + ascii, fast), isHigh));
      if ((fast != nullptr) != ok || (ok && static_cast<std::size_t>(fast - to.get()) + start != precise.pos()) ||
          std::memcmp(to.get(), begin + start, size) != 0 || !asciiRight) {
        return ::testing::AssertionFailure()
               << kernels->name << " copying skip (ahead " << ahead << ", ascii " << ascii << ") ends at "
               << (fast ? fast - to.get() + static_cast<long>(start) : -1) << ", precise "
               << (ok ? static_cast<long>(precise.pos()) : -1L) << " in (" << text.size() << " bytes) " << text;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A document of a few blocks: nesting, escapes, numbers, literals and
// whitespace runs that cross 64-byte boundaries.
std::string longSeed() {
  std::string doc = "{\"name\" : \"x\",\n  \"versions\": {";
  for (int v = 0; v < 6; ++v) {
    if (v != 0) doc += ",";
    doc += "\"1.0." + std::to_string(v) + "\":{\"dist\":{\"tarball\":\"t\\\\\\\"\\u00e9" + std::string(v * 7, 'a') +
           "\",\"n\":[1,-2.5e3,true,false,null,{}," + std::string(v * 5, ' ') + "[]]}}";
  }
  return doc + "},\t\"s\":\"a\\\"b\\/\\n\"}";
}

TEST(Reader, FastAndPreciseSkipsAgree) {
  const std::string seeds[] = {
      R"({"name":"x","versions":{"1.0.0":{"dist":{"tarball":"t","n":[1,-2.5e3,true,false,null]}}},"s":"a\"b\u00e9"})",
      R"([ {"a" : [ ] , "b" : { } } , "x\n" , 0 , -0.0E+1 ])",
      "[[[[{\"k\":[[]]}]]]]",
      longSeed(),
  };
  std::mt19937 rng(12345);
  const char alphabet[] = "{}[]\":,\\ \t\n0123456789-+.eEtrufalsn\x01\x7f\xc3";
  for (int round = 0; round < 40000; ++round) {
    std::string text = seeds[round % 4];
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = rng() % text.size();
      switch (rng() % 4) {
        case 0: text[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: text.erase(at, 1); break;
        case 2: text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
        default: text.resize(at); break;
      }
    }
    std::size_t start = 0;
    while (start < text.size() && isWhitespace(text[start])) ++start;
    if (start == text.size()) continue;
    ASSERT_TRUE(skipsAgree(text, start));
    // What follows a value never counts, however malformed.
    Scanner precise(text, start);
    if (precise.skipValuePrecisely()) {
      ASSERT_TRUE(skipsAgree(text.substr(0, precise.pos()) + "\x01\"\\}]", start));
    }
  }
}

// The first bytes of a container are read token by token; from the first
// value or member name after them on, by 64-byte blocks. A long first
// element makes sure that what follows the next token is read by blocks,
// from that token on.
const std::string kLongFirst = "[\"" + std::string(300, 'x') + "\",";
const std::string kLongFirstMember = "{\"k\":\"" + std::string(300, 'x') + "\",";

// A number that runs over several blocks.
const std::string kLongNumber = "1" + std::string(200, '0') + "." + std::string(70, '5');

// Each case is placed at every offset within and across the first blocks
// after the change (behind whitespace, and behind a string), and the text is
// cut at every length around it, so that strings, escapes, \u digits,
// numbers and tokens meet block boundaries and the end of the text
// anywhere.
TEST(Reader, FastSkipAgreesAtEveryBlockOffset) {
  // clang-format off
  const std::string cases[] = {
      R"("\"")",  R"("\\")",     R"("a\\\"b\\")", R"("\u00e9x")",       R"("\uD83D\uDE00")",      R"("\u12G4")",
      "\"a\x01\"", "\"\t\"",    R"("\x")",       R"({"k":[1,-2.5e+3,true,false,null]})", R"({"a" : {} , "b":[ ]})",
      "[1,]",     R"({"a":1,})", R"({"a" "b"})",  "{:1}",               R"(["a":1])",             "[}",
      "{]",       "01",          "-",             "1.",                 "1e",                     "tru",
      "nulll",    R"({"a":1]})", "[\"\xc3\xa9\"]",  R"([1 "a"])",  R"(["a" "b"])",         R"({"a":1 "b":2})",
      kLongNumber, kLongNumber + ".", "-" + kLongNumber + "e+" + kLongNumber, kLongNumber + "x",
  };
  // clang-format on
  for (const std::string& c : cases) {
    for (std::size_t shift = 0; shift < 520; shift += shift < 130 ? 1 : 5) {
      const std::string texts[] = {
          kLongFirst + "0," + std::string(shift, ' ') + std::string(c) + " ]",
          kLongFirst + "\"" + std::string(shift, 'x') + "\"," + std::string(c) + "]",
          kLongFirstMember + "\"a\":0," + std::string(shift, ' ') + "\"m\":" + std::string(c) + ",\"z\":0}",
      };
      for (const std::string& text : texts) {
        for (std::size_t cut = text.size() - c.size() - 12; cut <= text.size(); ++cut) {
          ASSERT_TRUE(skipsAgree(std::string_view(text).substr(0, cut), 0)) << "case " << c << ", shift " << shift;
        }
      }
      // With blocks after the case, so that it is checked among four.
      std::string longer = texts[0].substr(0, texts[0].size() - 2);
      for (int i = 0; i < 150; ++i) longer += ",1";
      longer += "]";
      ASSERT_TRUE(skipsAgree(longer, 0)) << "case " << c << ", shift " << shift;
    }
  }
}

// Every byte, alone, after a backslash and among the hex digits of a `\u`,
// in a string read by blocks: in both halves of its first block, in a block
// that lies inside the string from its start, and with the digits running
// into the next block. Only `"` `\` `/` `b` `f` `n` `r` `t` and `u` with
// four hex digits make an escape; no control character stands alone.
TEST(Reader, FastSkipChecksEveryByteInStrings) {
  for (int c = 0; c < 256; ++c) {
    const std::string byte(1, static_cast<char>(c));
    for (const std::string& part :
         {"\\" + byte + "0a1G", "\\" + byte + "Fb9e", "\\u" + byte + "Fb9", "\\u0aD" + byte, byte}) {
      for (const std::size_t shift : {0, 20, 40, 57, 58, 59, 150, 170, 185, 187, 189, 190}) {
        const std::string text = kLongFirst + "\"" + std::string(shift, 'x') + part + "\"]";
        ASSERT_TRUE(skipsAgree(text, 0)) << "byte " << c << ", shift " << shift;
      }
    }
  }
}

// Nothing after the value counts: neither tokens out of place nor a string
// that runs on for blocks and holds a bad escape or a control character.
TEST(Reader, FastSkipStopsAtTheValuesEnd) {
  for (std::size_t shift = 0; shift < 600; shift += shift < 200 ? 1 : 7) {
    const std::string value = kLongFirst + "0," + std::string(shift, ' ') + "0]";
    std::vector<std::string> afters = {",", "1", ":", "}", "]]", "\"a\":", "\x01"};
    for (const std::string inString : {"\\q", "\x01", "\\u12", "\\"}) {
      for (const std::size_t gap : {0, 1, 63, 64, 65, 200}) {
        afters.push_back(std::string(1, '"').append(gap, 'x').append(inString).append(100, 'x'));
      }
    }
    for (const std::string& after : afters) {
      const std::string text = value + after;
      ASSERT_TRUE(skipsAgree(text, 0)) << shift << " " << after;
      EXPECT_EQ(fastSkipValue(text.data(), text.data() + text.size()), text.data() + value.size());
    }
  }
}

// Where the blocks take over, after a comma, they know what came before it.
TEST(Reader, FastSkipTakesOverAfterAnyToken) {
  const std::string cases[] = {kLongFirst + "]",
                               kLongFirst + " 1 ]",
                               kLongFirstMember + "}",
                               kLongFirstMember + " \"m\" : [ ] }",
                               kLongFirstMember + "\"m\":1,\"n\":{}}",
                               kLongFirstMember + "1}",
                               kLongFirst + "\"a\":1]"};
  for (const std::string& text : cases) ASSERT_TRUE(skipsAgree(text, 0));
}

// The kinds of open containers live in one word for the first levels and on
// the heap beyond: a closing bracket of the wrong kind is found at any
// depth, on either side of that edge, whether the bytes are read token by
// token or by blocks.
TEST(Reader, FastSkipChecksBracketKindsAtAnyDepth) {
  for (const std::string& before : {std::string(), kLongFirst}) {
    for (const std::size_t depth : {1, 2, 62, 63, 64, 65, 127, 128, 129, 300}) {
      std::string open = before, close;
      for (std::size_t level = 0; level < depth; ++level) open += level % 3 == 1 ? "{\"k\":" : "[";
      for (std::size_t level = depth; level-- > 0;) close += level % 3 == 1 ? '}' : ']';
      if (!before.empty()) close += ']';
      const std::string text = open + "0" + close;
      ASSERT_TRUE(skipsAgree(text, 0));
      EXPECT_EQ(fastSkipValue(text.data(), text.data() + text.size()), text.data() + text.size()) << depth;
      for (const std::size_t at : {std::size_t{0}, depth / 2, depth - 1}) {
        std::string wrong = text;
        char& bracket = wrong[open.size() + 1 + at];
        bracket = bracket == '}' ? ']' : '}';
        ASSERT_TRUE(skipsAgree(wrong, 0));
        EXPECT_EQ(fastSkipValue(wrong.data(), wrong.data() + wrong.size()), nullptr) << depth << " " << at;
      }
    }
  }
}

// The member search checks the blocks of a batch several at a time: the
// key directly inside the object is found in whichever block of a group it
// lies, names at other depths do not count, and a flaw counts only before
// the key, for every instruction set.
TEST(Reader, MemberSearchFindsTheKeyInAnyBlockOfABatch) {
  const std::string member = R"("m":{"key":0,"list":[1,{"key":null}],"s":"a\"b\u00e9"},)";
  enum Flaw { kNone, kBefore, kAfter };
  const std::string flawed = R"("bad" 1,)";  // no colon
  for (std::size_t members = 0; members < 64; ++members) {
    std::string body;
    for (std::size_t i = 0; i < members; ++i) body += member;
    for (const Flaw flaw : {kNone, kBefore, kAfter}) {
      // The object's members from the first name on, as the search reads them.
      std::string text = body + (flaw == kBefore ? flawed : "") + R"("key":true)";
      const std::size_t key = text.rfind(R"("key")");
      text += flaw == kAfter ? "," + flawed + R"("z":1})" : "}";
      for (const simd::Kernels* kernels : simd::comparedKernels()) {
        MemberSearch search;
        const char* at = kernels->findMember(text.data(), text.data() + text.size(), "key", search);
        EXPECT_EQ(at, flaw == kBefore ? nullptr : text.data() + key) << kernels->name << " " << members << " " << flaw;
        EXPECT_FALSE(search.closed);
      }
    }
  }
}

void* skipDeep(void* arg) {
  const auto* text = static_cast<const std::string*>(arg);
  Scanner s(*text);
  const bool ok = s.skipValue();
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(ok ? 1 : 2));
}

bool skipOnSmallStack(const std::string& text) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_t thread;
  void* result = nullptr;
  EXPECT_EQ(pthread_create(&thread, &attr, skipDeep, const_cast<std::string*>(&text)), 0);
  pthread_join(thread, &result);
  pthread_attr_destroy(&attr);
  return reinterpret_cast<std::uintptr_t>(result) == 1;
}

TEST(Reader, NestingOfAMillionLevelsNeedsNoStack) {
  const std::size_t depth = 1000000;
  std::string arrays = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_TRUE(skipOnSmallStack(arrays));
  std::string objects;
  for (std::size_t i = 0; i < depth; ++i) objects += "{\"a\":";
  objects += "1";
  objects += std::string(depth, '}');
  EXPECT_TRUE(skipOnSmallStack(objects));
  arrays.pop_back();
  EXPECT_FALSE(skipOnSmallStack(arrays));
  // Mixed kinds must close in the right order.
  EXPECT_FALSE(skipOnSmallStack("[{\"a\":[1]]}"));
}

}  // namespace
}  // namespace packspan::json
