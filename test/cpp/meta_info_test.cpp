// Reading a package document as one summary record, and the unpublished
// state: each case a document and the summary it reads to (written
// compactly, absent fields left out) or the failure's message. Documents
// are well-formed unless a case says otherwise.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "json/error.h"
#include "package/meta_info.h"

namespace packspan::json {

// Takes any text as valid: the cases include malformed ones, to show what
// the reader checks of the text it reads itself.
struct ValidTextProbe {
  static ValidText of(std::string_view text) { return ValidText(text); }
};

}  // namespace packspan::json

namespace packspan::package {

namespace {

// The entries come out in the order that entries() gives them, with no quotes or escapes, so a key
// or value holding a comma or colon would be ambiguous in the expected text.
template <class Map>
std::string showMap(const Map& map) {
  std::string out = "{";
  // The opening brace alone gives size 1, so the first entry gets no comma. Each entry adds at
  // least its colon, so later ones do, even after an empty key and value: one entry gives {a:1},
  // two give {a:1,b:2}.
  for (const auto& [k, v] : map.entries()) out.append(out.size() > 1 ? "," : "").append(k).append(":").append(v);
  return out + "}";
}

// name=a readme=r repository=string:u maintainers=2 distTags={..} time={..}
// unpublished versions=[1,2]
std::string show(const MetaInfoRaw& meta) {
  std::string out;
  // The space goes in front of a part only when something is already written, so a summary never
  // starts with one, whichever field happens to come first.
  const auto add = [&](std::string_view part) {
    if (!out.empty()) out += ' ';
    out += part;
  };
  // get_if gives null when the variant holds another alternative, so a field without a string adds
  // nothing. A document with a null name and one with no name therefore show the same, while an
  // empty string would still show as "name=".
  if (const auto* text = std::get_if<std::string>(&meta.name)) add("name=" + *text);
  if (const auto* text = std::get_if<std::string>(&meta.description)) add("description=" + *text);
  if (const auto* text = std::get_if<std::string>(&meta.readme)) add("readme=" + *text);
  if (const auto* text = std::get_if<std::string>(&meta.repository)) add("repository=string:" + *text);
  // Only the form is shown, not the record's fields: the object and array spellings of a
  // repository both read as "record".
  if (std::holds_alternative<std::unique_ptr<Record>>(meta.repository)) add("repository=record");
  // The count is enough to tell an empty list, shown as maintainers=0, from a null or absent one,
  // which shows nothing.
  if (const auto* people = std::get_if<RecordList>(&meta.maintainers))
    add("maintainers=" + std::to_string(people->size()));
  if (const auto* map = std::get_if<StringMap>(&meta.distTags)) add("distTags=" + showMap(*map));
  // The string entries and the unpublished mark are kept apart, so either can show without the
  // other, and the value under "unpublished" never appears in the map.
  if (meta.time.entries) add("time=" + showMap(*meta.time.entries));
  if (meta.time.unpublished) add("unpublished");
  // This part is written even with no versions, so every successful summary ends in versions=[...]
  // and cannot be mistaken for a failure's message.
  std::string keys = "versions=[";
  for (std::string_view key : meta.versionKeys) {
    if (keys.back() != '[') keys += ',';
    keys += key;
  }
  add(keys + "]");
  return out;
}

// Folds both outcomes into one string so that a table row can expect either. After a failure,
// whatever was already stored in meta is ignored and only the message is returned.
std::string readAs(std::string_view document) {
  MetaInfoRaw meta;
  const json::Status read = readMetaInfo(json::ValidTextProbe::of(document), meta);
  if (!read.ok()) return std::string(read.error().text());
  return show(meta);
}

struct Case {
  std::string_view document;
  std::string_view expected;  // the summary shown, or the failure's message
};

// EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed document tells which
// row failed.
void expectTable(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(readAs(c.document), c.expected) << c.document;
}

TEST(MetaInfo, ObjectForm) {
  expectTable({
      {R"({})", "versions=[]"},
      {R"(  {"name":"a"}  )", "name=a versions=[]"},
      {R"({"name":"a","versions":{"1.0.0":{},"2.0.0":5,"1.0.0":{}}})", "name=a versions=[1.0.0,2.0.0,1.0.0]"},
      {R"({"name":null,"description":"d\u00e9","readme":"# R\n"})", "description=d\xc3\xa9 readme=# R\n versions=[]"},
      {R"({"repository":"user/repo"})", "repository=string:user/repo versions=[]"},
      {R"({"repository":{"type":"git","directory":"x"}})", "repository=record versions=[]"},
      {R"({"repository":["git","u"]})", "repository=record versions=[]"},
      {R"({"repository":null,"maintainers":null,"dist-tags":null})", "versions=[]"},
      {R"({"maintainers":[{"name":"a"},["b","eb",null],{}]})", "maintainers=3 versions=[]"},
      {R"({"maintainers":[]})", "maintainers=0 versions=[]"},
      {R"({"dist-tags":{"latest":"1.0.0","latest":"2.0.0"}})", "distTags={latest:2.0.0} versions=[]"},
      // Members the summary does not keep are skipped whatever they hold.
      {R"({"_id":5,"users":{"a":true},"Name":1,"versions":{"\u0031.0":[]}})", "versions=[1.0]"},
  });
}

// Entries whose value is not a string are dropped without an error, and if none is left the map is
// not shown. The unpublished mark depends on the key alone, so even null sets it. The key is
// compared after its escapes are decoded, and a capital U makes it an ordinary entry.
TEST(MetaInfo, TimeSummary) {
  expectTable({
      {R"({"time":{"created":"2020-01-01T00:00:00.000Z","modified":5}})",
       "time={created:2020-01-01T00:00:00.000Z} versions=[]"},
      {R"({"time":{"modified":5}})", "versions=[]"},
      {R"({"time":{}})", "versions=[]"},
      {R"({"time":{"unpublished":null}})", "unpublished versions=[]"},
      {R"({"time":{"unpublished":"2021-01-01T00:00:00.000Z"}})", "unpublished versions=[]"},
      {R"({"time":{"a":"1","unpublished":{"time":"2","versions":["1.0.0"]},"b":["3"]}})",
       "time={a:1} unpublished versions=[]"},
      {R"({"time":{"unpubl\u0069shed":1,"Unpublished":"x"}})", "time={Unpublished:x} unpublished versions=[]"},
      {R"({"time":{"a":"1","a":"2"}})", "time={a:2} versions=[]"},
  });
}

// Null is refused for time and versions, though other fields take it as absent. A non-string value
// fails in dist-tags, unlike in time. A field counts as seen even when its first value was null,
// so a second name is a duplicate.
TEST(MetaInfo, WrongKindsFail) {
  expectTable({
      {R"({"name":42})", "invalid type: integer `42`, expected a string"},
      {R"({"readme":["x"]})", "invalid type: sequence, expected a string"},
      {R"({"time":null})", "invalid type: null, expected a time object"},
      {R"({"time":"2020"})", "invalid type: string \"2020\", expected a time object"},
      {R"({"versions":null})", "invalid type: null, expected a map of version strings to objects"},
      {R"({"versions":[]})", "invalid type: sequence, expected a map of version strings to objects"},
      {R"({"dist-tags":{"latest":"1.0.0","next":2}})", "invalid type: integer `2`, expected a string"},
      {R"({"dist-tags":[]})", "invalid type: sequence, expected a map"},
      {R"({"maintainers":[{"name":"a"},"b"]})", "invalid type: string \"b\", expected struct Human"},
      {R"({"maintainers":[{"name":"a","name":"b"}]})", "duplicate field `name`"},
      {R"({"maintainers":{"name":"a"}})", "invalid type: map, expected a sequence"},
      {R"({"repository":5})", "data did not match any variant of untagged enum RepositoryRaw"},
      {R"({"repository":{"url":5}})", "data did not match any variant of untagged enum RepositoryRaw"},
      {R"({"repository":["git"]})", "data did not match any variant of untagged enum RepositoryRaw"},
      {R"({"time":{},"time":{}})", "duplicate field `time`"},
      {R"({"name":null,"name":"a"})", "duplicate field `name`"},
      {R"({"versions":{},"dist-tags":{},"versions":{}})", "duplicate field `versions`"},
      {R"("text")", "invalid type: string \"text\", expected struct MetaInfoRaw"},
      {R"(null)", "invalid type: null, expected struct MetaInfoRaw"},
      {R"(42)", "invalid type: integer `42`, expected struct MetaInfoRaw"},
  });
}

// Elements are matched by position: name, description, readme, repository, maintainers, dist-tags,
// time, versions. All eight must be present, though the first six may be null. Each is checked as
// it is reached, so a null in seventh place fails as a time object before versions is read. A
// ninth element fails as syntax, where the closing bracket should be.
TEST(MetaInfo, ArrayForm) {
  expectTable({
      {R"(["a","d","r","u/r",[],{"latest":"1"},{"c":"t"},{"1.0.0":{}}])",
       "name=a description=d readme=r repository=string:u/r maintainers=0 distTags={latest:1} time={c:t} "
       "versions=[1.0.0]"},
      {R"([null,null,null,null,null,null,{"unpublished":1},{}])", "unpublished versions=[]"},
      {R"([])", "invalid length 0, expected struct MetaInfoRaw with 8 elements"},
      {R"(["a"])", "invalid length 1, expected struct MetaInfoRaw with 8 elements"},
      {R"([null,null,null,null,null,null,{}])", "invalid length 7, expected struct MetaInfoRaw with 8 elements"},
      {R"([null,null,null,null,null,null,null,{}])", "invalid type: null, expected a time object"},
      {R"([null,null,null,null,null,null,{},null])",
       "invalid type: null, expected a map of version strings to objects"},
      {R"([5,null,null,null,null,null,{},{}])", "invalid type: integer `5`, expected a string"},
      {R"([null,null,null,null,null,null,{},{},1])",
       "Expected this character to be either a ',' or a ']' while parsing"},
  });
}

// What the summary reads itself (member names, the fields it keeps, the end
// of the text) is read with its syntax checked; the values it passes over
// were checked when the text was validated.
TEST(MetaInfo, WhatIsReadIsSyntaxChecked) {
  expectTable({
      {R"({"versions":{"1.0.0" {}}})", "Expected this character to be a ':' while parsing"},
      {R"({"time":{"a":"1" "b":"2"}})", "Expected this character to be either a ',' or a '}' while parsing"},
      {R"({"dist-tags":{"latest":"1.0.0",}})", "Expected this character to be '\"' or '}'"},
      {R"({"name":"a\x"})", "Invalid escape chars"},
      {R"({"name":"a"} x)", "JSON has non-whitespace trailing characters after the value"},
      {R"({"name":"a")", "EOF while parsing"},
      {R"({"versions":{"1.0.0":[[[)", "EOF while parsing"},
  });
  // Nesting far beyond any stack the input could drive is passed over
  // without recursion.
  const std::string deep = R"({"versions":{"1.0.0":)" + std::string(200000, '[') + std::string(200000, ']') + "}}";
  // A skip that called itself for each bracket would need 200000 nested calls here. Only the
  // version key is kept, so the expected summary stays short.
  EXPECT_EQ(readAs(deep), "versions=[1.0.0]");
}

// Offsets are counted in bytes from zero at the start of the document. In {"name":42} the brace is
// 0, the quoted name fills 1 to 6 and the colon is 7, so the value is at 8.
TEST(MetaInfo, ErrorsArePositionedInTheDocument) {
  struct Positioned {
    std::string_view document;
    std::uint64_t offset;
  };
  for (const Positioned& c : {
           Positioned{R"({"name":42})", 8},             // the value
           Positioned{R"({"time":{},"time":{}})", 11},  // the repeated key
           Positioned{R"(["a"])", 4},                   // the closing bracket
           Positioned{R"({"repository":5})", 14},       // the value
       }) {
    MetaInfoRaw meta;
    const json::Status read = readMetaInfo(json::ValidTextProbe::of(c.document), meta);
    // This must stop the test on a success, because the next line reads an error that exists only
    // after a failure.
    ASSERT_FALSE(read.ok()) << c.document;
    EXPECT_EQ(read.error().offset, c.offset) << c.document;
  }
}

// Unlike the summary's mark, this answer depends on the value: an object or a string counts, while
// null, true and an array do not. A null does not settle it if a later "unpublished" in the same
// object holds an object. A time of the wrong kind, or a repeated one, gives a plain false or the
// first one's answer, where readMetaInfo fails.
TEST(MetaInfo, IsUnpublished) {
  struct Expect {
    std::string_view document;
    bool unpublished;
  };
  for (const Expect& c : {
           Expect{R"({})", false}, Expect{R"({"time":null})", false}, Expect{R"({"time":"x"})", false},
           Expect{R"({"time":[{"unpublished":{}}]})", false},
           Expect{R"({"time":{"created":"2020-01-01T00:00:00.000Z"}})", false},
           Expect{R"({"time":{"unpublished":{"time":"2021-01-01T00:00:00.000Z","versions":["1.0.0"]}}})", true},
           Expect{R"({"time":{"unpublished":"2021-01-01T00:00:00.000Z"}})", true},
           Expect{R"({"time":{"unpublished":null}})", false}, Expect{R"({"time":{"unpublished":true}})", false},
           Expect{R"({"time":{"unpublished":[]}})", false},
           Expect{R"({"time":{"unpublished":null,"unpublished":{}}})", true},
           Expect{R"({"time":{"unpubl\u0069shed":"x"}})", true}, Expect{R"({"time":{"Unpublished":{}}})", false},
           Expect{R"({"unpublished":{},"time":{"a":"b"}})", false},
           Expect{R"({"time":{"a":"b"},"time":{"unpublished":{}}})", false},  // the first `time` decides
       }) {
    EXPECT_EQ(isUnpublished(json::ValidTextProbe::of(c.document)), c.unpublished) << c.document;
  }
}

}  // namespace
}  // namespace packspan::package
