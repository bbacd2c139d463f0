// The index of a package document for a choice: which members it keeps
// where names repeat, the raw key spans, the manifests' facts, and the
// errors, which are validation's.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/document.h"
#include "package/choice_index.h"

namespace packspan::package {
namespace {

// Spans are half-open byte offsets into the text that was indexed, so they mean something only
// together with that same text.
std::string_view textOf(std::string_view text, Span span) { return text.substr(span.start, span.end - span.start); }

ChoiceIndex indexOf(std::string_view text) {
  // Both options are on, so facts and times are filled in. A refused text fails the test but does
  // not end it: the caller goes on with an empty index, as value() must not be taken from an
  // error.
  json::Result<ChoiceIndex> index = indexForChoice(text, {.facts = true, .times = true});
  EXPECT_TRUE(index.ok()) << text;
  return index.ok() ? std::move(index).value() : ChoiceIndex{};
}

TEST(ChoiceIndex, KeepsTheLastMemberOfEachNameAsJsonParseDoes) {
  const std::string_view text =
      R"( {"name":"a","versions":{"1.0.0":{}},"na\u006de":"b","dist-tags":{"latest":"1.0.0"},)"
      R"("time":{"1.0.0":"t"},"versions":"gone","time":{"2.0.0":"u"}} )";
  const ChoiceIndex index = indexOf(text);
  // The document's span leaves out the one space on either side of the braces.
  EXPECT_EQ(textOf(text, index.document), text.substr(1, text.size() - 2));
  EXPECT_EQ(textOf(text, index.field(ChoiceField::Name)), "\"b\"");
  EXPECT_EQ(textOf(text, index.field(ChoiceField::DistTags)), R"({"latest":"1.0.0"})");
  // The later `versions` is no object: the members of the first are gone.
  EXPECT_EQ(textOf(text, index.field(ChoiceField::Versions)), "\"gone\"");
  EXPECT_TRUE(index.versions.empty());
  // Times are replaced as a whole, not merged: `1.0.0` from the first `time` is gone.
  ASSERT_EQ(index.times.size(), 1u);
  EXPECT_EQ(textOf(text, index.times[0].key), "2.0.0");
  EXPECT_FALSE(index.field(ChoiceField::StagedVersions).present());
}

TEST(ChoiceIndex, ListsEveryVersionWithItsOwnLastDeprecatedAndEngines) {
  // The first manifest has `deprecated` twice and an `engines` inside `dist` ahead of its own. The
  // second key decodes to `1.0.0` as well, yet both entries are listed.
  const std::string_view text =
      R"({"versions":{"1.0.0":{"deprecated":"old","dist":{"engines":1},"engines":{"node":"8"},"deprecated":false},)"
      R"("\u0031.0.0" : {"deprecat\u0065d":"x"},"2.0.0":null,"3.0.0":{"x":{"deprecated":true}}}})";
  const ChoiceIndex index = indexOf(text);
  ASSERT_EQ(index.versions.size(), 4u);
  const VersionSpan& first = index.versions[0];
  EXPECT_EQ(textOf(text, first.member.key), "1.0.0");
  EXPECT_EQ(textOf(text, first.facts.deprecated), "false");
  EXPECT_EQ(textOf(text, first.facts.engines), R"({"node":"8"})");
  // The raw text of an escaped key; names are compared decoded.
  EXPECT_EQ(textOf(text, index.versions[1].member.key), R"(\u0031.0.0)");
  EXPECT_EQ(textOf(text, index.versions[1].facts.deprecated), "\"x\"");
  EXPECT_EQ(textOf(text, index.versions[2].member.value), "null");
  EXPECT_EQ(index.versions[2].facts, ManifestFacts{});
  EXPECT_EQ(index.versions[3].facts, ManifestFacts{});  // nested members are not its own
  // Reading a manifest again from its span must give the facts of the pass. That holds for the
  // `null` version too, where the result is a value with no facts rather than nothing.
  for (const VersionSpan& v : index.versions) {
    EXPECT_EQ(readManifestFacts(text, v.member.value), v.facts) << textOf(text, v.member.key);
  }
  EXPECT_FALSE(index.plainVersionKeys);

  // Left out of the pass, the facts are none.
  const json::Result<ChoiceIndex> bare = indexForChoice(text, {});
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare.value().versions[0].member, first.member);
  EXPECT_EQ(bare.value().versions[0].facts, ManifestFacts{});
}

TEST(ChoiceIndex, PlainKeysAreAllDifferentAsWrittenWithoutEscapes) {
  struct Case {
    std::string_view versions;
    bool plain;
  };
  // In the third case the repeated `1.0.0` has another key in between, so comparing neighbours
  // alone would miss it. The last key is unique but holds an escape.
  const Case cases[] = {
      {"{}", true},
      {R"({"1.0.0":1,"1.0.1":2,"2.0.0":3})", true},
      {R"({"1.0.0":1,"1.0.1":2,"1.0.0":3})", false},
      {R"({"a\"b":1})", false},
  };
  for (const Case& c : cases) {
    // The same object serves as `time` and as `versions`, so each case checks both flags.
    const std::string text =
        std::string(R"({"time":)") + std::string(c.versions) + R"(,"versions":)" + std::string(c.versions) + "}";
    const ChoiceIndex index = indexOf(text);
    EXPECT_EQ(index.plainVersionKeys, c.plain) << c.versions;
    EXPECT_EQ(index.plainTimeKeys, c.plain) << c.versions;
  }
}

// A `versions` of many manifests, the member `extra` in manifest `at`.
std::string manyVersions(int at, std::string_view extra) {
  std::string text = "{";
  for (int v = 0; v < 40; ++v) {
    if (v != 0) text += ",";
    // Description lengths run 0, 11, 22 up to 88 and start over, so the manifests differ in size
    // and do not lie at a fixed stride. An `at` of -1 matches no manifest and leaves `extra` out.
    text +=
        "\"1." + std::to_string(v) + ".0\":{\"name\":\"p\",\"description\":\"" + std::string(v % 9 * 11, 'd') + "\"";
    if (v == at) text += extra;
    text += "}";
  }
  return text + "}";
}

TEST(ChoiceIndex, RefusesWhatValidationRefusesWithItsError) {
  // Ill-formed UTF-8 inside versions and time, which their passes check,
  // and around them, which the rest of the reading does: the first counts,
  // and a syntax fault before any of it.
  const std::string bad = ",\"x\":\"\xC3\x28\"";
  // 0xC3 opens a two-byte character but 0x28 cannot continue it, 0xFF never occurs in UTF-8, and
  // E0 80 AF is an overlong form. In the third text the fault in `readme` comes first, in the
  // fourth the one in `versions`. In the last, `tru` is the error reported although the bad bytes
  // stand before it.
  const std::string utf8[] = {
      "{\"versions\":" + manyVersions(25, bad) + "}",
      "{\"versions\":" + manyVersions(39, bad) + "}",
      "{\"readme\":\"\xFF\",\"versions\":" + manyVersions(3, bad) + "}",
      "{\"versions\":" + manyVersions(30, bad) + ",\"readme\":\"\xFF\"}",
      "{\"time\":{\"1.0.0\":\"\xE0\x80\xAF\"},\"versions\":" + manyVersions(-1, "") + "}",
      "{\"versions\":" + manyVersions(20, bad) + ",\"a\":tru}",
  };
  // The expected error is not written out: validateDocument reads the same text, and both kind and
  // offset must agree. The asserts come first because error() has a meaning only on a failed
  // result.
  for (const std::string& text : utf8) {
    const json::Result<json::ValidText> valid = json::validateDocument(text);
    const json::Result<ChoiceIndex> index = indexForChoice(text, {.times = true});
    ASSERT_FALSE(valid.ok()) << text;
    ASSERT_FALSE(index.ok()) << text;
    EXPECT_EQ(index.error().kind, valid.error().kind) << text;
    EXPECT_EQ(index.error().offset, valid.error().offset) << text;
  }
  // The same place in the same manifest with a well-formed two-byte character is accepted, so it
  // is the bytes that are refused above and not the added member.
  EXPECT_TRUE(indexForChoice("{\"versions\":" + manyVersions(25, ",\"x\":\"\xC3\xA9\"") + "}", {}).ok());

  const std::string_view texts[] = {
      "",
      R"({"versions":{"1.0.0":{"engines":{"node":}}}})",
      R"({"versions":{"1.0.0":{"a":1,}}})",
      R"({"versions":{"1.0.0" {}}})",
      R"({"time":{"1.0.0":"t"}, "versions":{}} x)",
      "{\"versions\":{},\"readme\":\"\xff\"}",
      "{\"versions\":{\"1.0.0\":{\"d\":\"\x01\"}}}",
      R"({"name":"a")",
  };
  // These run with facts and times both on, so the faults inside manifests are met while facts are
  // being collected.
  for (const std::string_view text : texts) {
    const json::Result<json::ValidText> valid = json::validateDocument(text);
    const json::Result<ChoiceIndex> index = indexForChoice(text, {.facts = true, .times = true});
    ASSERT_FALSE(valid.ok()) << text;
    ASSERT_FALSE(index.ok()) << text;
    EXPECT_EQ(index.error().kind, valid.error().kind) << text;
    EXPECT_EQ(index.error().offset, valid.error().offset) << text;
  }
}

TEST(ChoiceIndex, FactsReadAgainRefuseASpanThatNoLongerHoldsTheManifest) {
  std::string text = R"({"versions":{"1.0.0":{"deprecated":"x"}}})";
  const ChoiceIndex index = indexOf(text);
  const Span manifest = index.versions[0].member.value;
  // An end one byte past the text is refused, and so, below, is a span whose start lies after its
  // end.
  EXPECT_FALSE(readManifestFacts(text, {manifest.start, static_cast<std::uint32_t>(text.size() + 1)}).has_value());
  EXPECT_FALSE(readManifestFacts(text, {manifest.end, manifest.start}).has_value());
  // The byte after the opening brace becomes a closing one, so the object now ends after two bytes
  // while the span runs on. The span is still within the text; only its content gives the change
  // away.
  text[manifest.start + 1] = '}';  // rewritten since the pass
  EXPECT_FALSE(readManifestFacts(text, manifest).has_value());
}

}  // namespace
}  // namespace packspan::package
