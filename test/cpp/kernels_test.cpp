// The choice of kernels: the best instruction set that the processor has
// runs, and the plain C++ baseline is always there to compare with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compared_kernels.h"
#include "json/chars.h"
#include "json/scanner.h"
#include "json/simd/kernels.h"

namespace packspan::json::simd {
namespace {

TEST(Kernels, TheBestSupportedSetRunsAndTheBaselineComesLast) {
  const std::span<const Kernels* const> supported = supportedKernels();
  ASSERT_FALSE(supported.empty());
  EXPECT_EQ(&activeKernels(), supported.front());
  EXPECT_STREQ(supported.back()->name, "baseline");
  EXPECT_STREQ(supported.back()->instructions, "");
  // Every other set needs some instruction beyond the baseline: one that
  // named none would be chosen on any processor.
  for (const Kernels* kernels : supported.first(supported.size() - 1)) {
    EXPECT_NE(std::strlen(kernels->instructions), 0u) << kernels->name;
  }
}

TEST(Kernels, SetsAreFoundByNameAndTheChoiceHoldsOnceMade) {
  for (const Kernels* kernels : supportedKernels()) EXPECT_EQ(supportedKernelsNamed(kernels->name), kernels);
    // Each architecture's sets are unknown on the other.
#if PACKSPAN_SIMD_AARCH64
  constexpr std::string_view kOtherArchitecture = "avx2";
#else
  constexpr std::string_view kOtherArchitecture = "neon";
#endif
  for (const std::string_view unknown : {std::string_view(""), std::string_view("AVX2"), std::string_view("avx2 "),
                                         std::string_view("NEON"), kOtherArchitecture, std::string_view("avx1024")}) {
    EXPECT_EQ(supportedKernelsNamed(unknown), nullptr) << unknown;
  }
  // The readers have used the active set already: choosing it again holds,
  // choosing another does not.
  const Kernels& active = activeKernels();
  EXPECT_TRUE(chooseKernels(active));
  for (const Kernels* kernels : supportedKernels()) EXPECT_EQ(chooseKernels(*kernels), kernels == &active);
  EXPECT_EQ(&activeKernels(), &active);
}

// Every x86-64 processor runs SSE2, so the tests and fuzzers compare its
// kernels and the plain C++ baseline's, which other processors run, there.
TEST(Kernels, Sse2AndThePlainBaselineAreComparedOnEveryX86Processor) {
#if PACKSPAN_SIMD_X86_64
  const std::span<const Kernels* const> supported = supportedKernels();
  ASSERT_GE(supported.size(), 2u);
  EXPECT_STREQ(supported[supported.size() - 2]->name, "sse2");
  EXPECT_STREQ(supported.back()->name, "baseline");
  const std::span<const Kernels* const> compared = comparedKernels();
  for (const char* name : {"sse2", "baseline"}) {
    EXPECT_TRUE(std::any_of(compared.begin(), compared.end(), [&](const Kernels* k) {
      return std::strcmp(k->name, name) == 0;
    })) << name;
  }
#else
  GTEST_SKIP() << "not x86-64";
#endif
}

// Every AArch64 processor runs NEON, so it is chosen there, and the tests
// and fuzzers compare it with the plain C++ baseline, also with the prefix
// xor by shifts that processors without the carry-less multiply use.
TEST(Kernels, NeonIsChosenAndComparedOnEveryArm64Processor) {
#if PACKSPAN_SIMD_AARCH64
  const std::span<const Kernels* const> supported = supportedKernels();
  ASSERT_EQ(supported.size(), 2u);
  EXPECT_STREQ(supported.front()->name, "neon");
  EXPECT_EQ(&activeKernels(), supported.front());
  std::vector<std::string_view> compared;
  for (const Kernels* k : comparedKernels()) compared.emplace_back(k->name);
  EXPECT_EQ(compared, (std::vector<std::string_view>{"neon", "baseline", "neon (shifted prefix xor)"}));
#else
  GTEST_SKIP() << "not AArch64";
#endif
}

// AVX-512 is among the kernels compared, run or emulated, wherever the
// emulation is installed: a table entry the processor cannot run is still
// held to the others' answers.
TEST(Kernels, Avx512IsComparedOnEveryX86Processor) {
#if PACKSPAN_SIMD_X86_64
  const bool runs = std::any_of(supportedKernels().begin(), supportedKernels().end(),
                                [](const Kernels* k) { return std::strcmp(k->name, "avx512") == 0; });
  if (!runs && emulatedAvx512Kernels() == nullptr) GTEST_SKIP() << "no AVX-512, and no emulation installed";
  const std::span<const Kernels* const> compared = comparedKernels();
  const auto avx512 = std::find_if(compared.begin(), compared.end(),
                                   [](const Kernels* k) { return std::strncmp(k->name, "avx512", 6) == 0; });
  ASSERT_NE(avx512, compared.end());
  EXPECT_EQ(std::string_view((*avx512)->name) == "avx512", runs);
  EXPECT_EQ(emulatedKernels().size(), runs ? 0u : 1u);
#else
  GTEST_SKIP() << "not x86-64";
#endif
}

// The marks of memberEnds for the object at the start of `text`, which the
// precise reader accepts, found by a member walk of that reader: each
// colon, and the comma or closing bracket after each value.
std::vector<std::uint32_t> referenceMarks(std::string_view text) {
  Scanner s(text);
  std::vector<std::uint32_t> marks;
  bool empty = false;
  EXPECT_TRUE(s.beginObject(empty));
  if (empty) return {static_cast<std::uint32_t>(s.pos() - 1)};
  std::string scratch;
  for (bool more = true; more;) {
    std::string_view key;
    EXPECT_TRUE(s.readKey(key, scratch));
    std::size_t colon = s.pos();
    while (isWhitespace(text[colon - 1])) --colon;
    marks.push_back(static_cast<std::uint32_t>(colon - 1));
    EXPECT_TRUE(s.skipValue());
    s.skipWhitespace();
    marks.push_back(static_cast<std::uint32_t>(s.pos()));
    EXPECT_TRUE(s.nextMember(more));
  }
  return marks;
}

// Every compared set's memberEnds over `text` (copied to a buffer of its
// exact size, so that a sanitized build sees any read past its end) agrees
// with the precise reader: the object at the start is accepted exactly
// when that reader accepts it, ends where it ends, and gives its marks.
::testing::AssertionResult membersAgree(std::string_view text) {
  const std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  const char* const begin = exact.get();
  const char* const end = begin + text.size();
  Scanner precise(std::string_view(begin, text.size()));
  const bool ok = !text.empty() && text[0] == '{' && precise.skipValuePrecisely();
  const std::vector<std::uint32_t> expected = ok ? referenceMarks(text) : std::vector<std::uint32_t>{};
  for (const Kernels* kernels : comparedKernels()) {
    std::vector<std::uint32_t> marks;
    const char* const after = kernels->memberEnds(begin, end, marks);
    if ((after != nullptr) != ok ||
        (ok && (static_cast<std::size_t>(after - begin) != precise.pos() || marks != expected))) {
      return ::testing::AssertionFailure()
             << kernels->name << " member ends end at " << (after ? after - begin : -1) << " with " << marks.size()
             << " marks, precise " << (ok ? static_cast<long>(precise.pos()) : -1L) << " with " << expected.size()
             << " in (" << text.size() << " bytes) " << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// An object of `count` members whose values and names put strings with
// brackets, colons and commas, escapes, nesting deeper than the first word
// of the kind stack, UTF-8 beyond ASCII and whitespace runs across block
// boundaries, each member a little longer than the one before.
std::string manyMembers(int count) {
  std::string doc = "{";
  for (int v = 0; v < count; ++v) {
    if (v != 0) doc += v % 3 == 0 ? " ,\n " : ",";
    doc += "\"1.0." + std::to_string(v) + (v % 4 == 1 ? "\\\"x\"" : "\"") + (v % 5 == 2 ? " :\t" : ":");
    doc += "{\"dist\":{\"t\":\"a,b:{c}[d]\\\"" + std::string(v * 7 % 90, 'a') +
           "\",\"n\":[1,-2.5e3,true,false,null,{}," + std::string(v * 5 % 70, ' ') + "[]]}";
    if (v % 7 == 3) doc += ",\"deep\":" + std::string(70, '[') + "{\"k\":1}" + std::string(70, ']');
    if (v % 6 == 4)
      doc += ",\"t\xC3\xA9\":\"\xE6\x97\xA5\xE6\x9C\xAC " + std::string(v % 50, 'j') + "\xF0\x9F\x98\x80\"";
    doc += "}";
  }
  return doc + "}";
}

// The own members of an object, in one pass: every instruction set gives the
// precise reader's verdict, end and marks, for objects of one block or many
// batches, cut at every length and with what may follow them.
TEST(Kernels, MemberEndsAgreeWithThePreciseReader) {
  const std::string cases[] = {
      "{}",
      "{ \t\n}",
      R"({"a":1})",
      R"({ "a" : "x,y:z}" , "b":[1,{"c":2}] ,"d":{"e":{"f":[]}} })",
      R"({"a\"b:":true,"":null})",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({"a":1 "b":2})",
      R"({"a":[1,2}})",
      R"({"a":{"b":1]})",
      R"({"\x":1})",
      "{\"a\":\"\x01\"}",
      R"({"a":01})",
      R"({"a":tru})",
      R"({1:2})",
      R"([1,2])",
      "{\"k\":\"" + std::string(300, 'x') + "\",\"l\":[" + std::string(200, ' ') + "]}",
      manyMembers(4),
      manyMembers(60),
  };
  // The long objects are well-formed, so their marks are compared.
  for (const int count : {4, 60}) ASSERT_TRUE(Scanner(manyMembers(count)).skipValuePrecisely()) << count;
  for (const std::string& text : cases) {
    ASSERT_TRUE(membersAgree(text));
    for (const std::string_view after : {"", "   ", ",\"x\":1}", "\x01\"\\}]"}) {
      ASSERT_TRUE(membersAgree(text + std::string(after)));
    }
    if (text.size() < 600) {
      for (std::size_t cut = 0; cut < text.size(); ++cut) ASSERT_TRUE(membersAgree(text.substr(0, cut)));
    }
  }
  // Random edits of a many-member object.
  std::mt19937 rng(2468);
  const char alphabet[] = "{}[]\":,\\ \t\n0123456789-+.eEtrufalsn\x01\x7f\xC3\xA9\xFF";
  const std::string seed = manyMembers(12);
  for (int round = 0; round < 6000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && text.size() > 1; ++e) {
      const std::size_t at = 1 + rng() % (text.size() - 1);
      switch (rng() % 4) {
        case 0: text[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: text.erase(at, 1); break;
        case 2: text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
        default: text.resize(at); break;
      }
    }
    ASSERT_TRUE(membersAgree(text)) << "round " << round;
  }
}

}  // namespace
}  // namespace packspan::json::simd
