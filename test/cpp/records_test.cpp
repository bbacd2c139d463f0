// Reading the records of package documents: one table per record kind, each
// case an input and either the record it reads to (written compactly, fields
// in declaration order, absent ones left out) or the failure's message.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "json/error.h"
#include "package/ordered_map.h"
#include "package/records.h"

namespace packspan::package {
namespace {

// Declared ahead because the two overloads call each other: a field may hold a record or a list of
// records, and a record shows its fields.
std::string show(const Record& record);

// The text goes in without escaping, so decoded characters stand raw in the result: the JSON
// string "a\"\\\tb" shows with a bare quote, one backslash and a real tab. Expected texts have to
// be written the same way.
std::string inQuotes(std::string_view text) {
  std::string out(1, '"');
  out += text;
  out += '"';
  return out;
}

// `out`, with a comma once it holds an item after its opening bracket.
std::string& separated(std::string& out) {
  // The size test relies on the caller starting `out` with exactly one character: "[" has size 1
  // and gets no comma, anything longer gets one. The same string is returned so that the caller
  // can go on appending in one expression.
  if (out.size() > 1) out += ',';
  return out;
}

// Lists, maps and nested records each build a string of their own, so the size test in separated()
// starts afresh at every level of nesting.
std::string show(const FieldValue& value) {
  struct Visitor {
    // Reached when a field is shown by itself, as readRepositoryRaw does for `null`; show(Record)
    // drops such a field before it gets here.
    std::string operator()(std::monostate) const { return "?"; }
    std::string operator()(const std::string& s) const { return inQuotes(s); }
    std::string operator()(std::uint32_t n) const { return std::to_string(n); }
    // A bool matches this overload exactly, so it is not converted for the integer one and shown
    // as 1 or 0.
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const std::vector<std::string>& list) const {
      std::string out = "[";
      for (const std::string& s : list) separated(out) += inQuotes(s);
      return out + "]";
    }
    // Keys go out unquoted and in the map's entry order, so an expected text pins the order as
    // well as the content.
    std::string operator()(const StringMap& map) const {
      std::string out = "{";
      for (const auto& [k, v] : map.entries()) separated(out).append(k).append(":") += inQuotes(v);
      return out + "}";
    }
    // The pointer is followed without a test, so a field holding one must hold a record. An absent
    // record has to be the empty alternative instead, which the row with `"dist":null` showing as
    // {} relies on.
    std::string operator()(const std::unique_ptr<Record>& r) const { return show(*r); }
    std::string operator()(const RecordList& list) const {
      std::string out = "[";
      for (const Record& r : list) separated(out) += show(r);
      return out + "]";
    }
  };
  return std::visit(Visitor{}, value);
}

// One index walks both the values and the schema's fields, so record.schema must be set and its
// fields must line up with record.fields.
std::string show(const Record& record) {
  std::string out = "{";
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    // Missing and null fields both drop out here, so a row cannot tell them apart. An empty list
    // stays and shows as [].
    if (std::holds_alternative<std::monostate>(record.fields[i])) continue;
    // The name printed is the schema's property, which can differ from the JSON key: `_npmUser` in
    // the input shows as npmUser.
    separated(out).append(record.schema->fields[i].property).append(":") += show(record.fields[i]);
  }
  return out + "}";
}

// Both members are views, so the text behind them must outlive the check; the tables pass string
// literals, which last for the whole run.
struct Case {
  std::string_view input;
  std::string_view expected;  // the record shown, or the failure's message
};

// The record, or the failure's text (without position).
std::string readAs(std::string_view input, const RecordSchema& schema) {
  Record record;
  // Fields filled before a failure do not reach the result, since the record is shown after
  // success alone. Both outcomes share one string, so a row that expects a message but reads
  // without error fails with the shown record as the actual value.
  if (const json::Status read = readRecord(input, schema, record); !read.ok()) return std::string(read.error().text());
  return show(record);
}

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed input
// tells which row it was.
void expectTable(const RecordSchema& schema, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(readAs(c.input, schema), c.expected) << c.input;
}

// A record reads from an object by key or from an array by position. The array needs exactly three
// elements: a short one fails with the length it had, a long one with a syntax error, because the
// reader wants the closing bracket after the third. Keys match by case, unknown ones are passed
// over, and a repeated key fails even if its first value was null. The row with the R"x( delimiter
// needs it because its text contains the sequence that would end a plain raw string.
TEST(Records, Human) {
  // clang-format off
  expectTable(kHuman, {
      {R"({"name":"a","email":"ea"})",                 R"({name:"a",email:"ea"})"},
      {R"({"url":null,"extra":true})",                 R"({})"},
      {R"({"other":{"x":[1,{"y":2}]},"name":"a"})",    R"({name:"a"})"},
      {R"({"name":"line\nbreak \u00e9"})",             "{name:\"line\nbreak \xc3\xa9\"}"},
      {R"({"Name":"a"})",                              R"({})"},
      {R"(["c","ec","uc"])",                           R"({name:"c",email:"ec",url:"uc"})"},
      {R"([null,null,null])",                          R"({})"},
      {R"(["c"])",                                     "invalid length 1, expected struct Human with 3 elements"},
      {R"([])",                                        "invalid length 0, expected struct Human with 3 elements"},
      {R"(["a","b","c","d"])",                         "Expected this character to be either a ',' or a ']' while parsing"},
      {R"x("Jo <jo@x.io> (https://x.io)")x",           R"x(invalid type: string "Jo <jo@x.io> (https://x.io)", expected struct Human)x"},
      {R"(null)",                                      "invalid type: null, expected struct Human"},
      {R"(true)",                                      "invalid type: boolean `true`, expected struct Human"},
      {R"({"name":1})",                                "invalid type: integer `1`, expected a string"},
      {R"({"email":{}})",                              "invalid type: map, expected a string"},
      {R"({"name":null,"name":"b"})",                  "duplicate field `name`"},
  });
  // clang-format on
}

// `directory` is not a field of this record, so it is skipped like other unknown keys. A bare
// string fails here, although a RepositoryRaw field takes the same text.
TEST(Records, Repository) {
  // clang-format off
  expectTable(kRepository, {
      {R"({"type":"git","url":"r.git","directory":"packages/a"})", R"({type:"git",url:"r.git"})"},
      {R"({})",                                        R"({})"},
      {R"(["git","u"])",                               R"({type:"git",url:"u"})"},
      {R"(["git"])",                                   "invalid length 1, expected struct Repository with 2 elements"},
      {R"({"url":5})",                                 "invalid type: integer `5`, expected a string"},
      {R"(7)",                                         "invalid type: integer `7`, expected struct Repository"},
      {R"("user/repo")",                               R"(invalid type: string "user/repo", expected struct Repository)"},
      {R"({"type":"a","url":"u","type":"b"})",         "duplicate field `type`"},
  });
  // clang-format on
}

// Unknown keys are skipped with their whole value, whatever its type: `npmUser` and
// `hasShrinkwrap` without the underscore hold a number and a string, yet cause no failure. Null
// leaves any of the twelve fields absent, in both the object and the array form. In the last row,
// positions 0, 1, 3 and 8 fill name, version, dist and hasShrinkwrap.
TEST(Records, VersionFields) {
  // clang-format off
  expectTable(kVersion, {
      {R"({})",                                                    R"({})"},
      {R"({"name":"a","version":"1.0.0","description":"d"})",      R"({name:"a",version:"1.0.0",description:"d"})"},
      // fields come out in declaration order, whatever the document's order
      {R"({"libc":["glibc"],"cpu":["x64"],"os":["linux"],"name":"a"})", R"({name:"a",os:["linux"],cpu:["x64"],libc:["glibc"]})"},
      {R"({"_npmUser":{"name":"u"},"_hasShrinkwrap":false,"npmUser":5,"hasShrinkwrap":"x"})",
       R"({npmUser:{name:"u"},hasShrinkwrap:false})"},
      {R"({"dependencies":{"a":"^1"},"engines":[1,[2,{"x":null}]],"version":"1.0.0"})", R"({version:"1.0.0"})"},
      {R"({"maintainers":[{"name":"a"},["b",null,"ub"]]})",        R"({maintainers:[{name:"a"},{name:"b",url:"ub"}]})"},
      {R"({"funding":["https://f.example"]})",                     R"({funding:["https://f.example"]})"},
      {R"({"scripts":{"test":"a","build":"c","test":"b"}})",       R"({scripts:{test:"b",build:"c"}})"},
      {R"({"os":[]})",                                             R"({os:[]})"},
      {R"({"description":"a\"\\\tb"})",                             "{description:\"a\"\\\tb\"}"},
      {R"({"description":null,"dist":null,"scripts":null})",       R"({})"},
      {R"([null,null,null,null,null,null,null,null,null,null,null,null])", R"({})"},
      {R"(["a","1.0.0",null,{"tarball":"t"},null,null,null,null,true,null,null,null])",
       R"({name:"a",version:"1.0.0",dist:{tarball:"t"},hasShrinkwrap:true})"},
  });
  // clang-format on
}

// Null is accepted for a field but not inside one: an element of `os` or a value in `scripts` must
// be a string. A message names the JSON key, `_npmUser`, rather than the property, and quotes a
// string in escaped form, unlike show().
TEST(Records, VersionFailures) {
  // clang-format off
  expectTable(kVersion, {
      {R"({"name":null,"name":"a"})",                 "duplicate field `name`"},
      {R"({"_npmUser":{},"_npmUser":{}})",            "duplicate field `_npmUser`"},
      {R"({"funding":"https://f.example"})",          R"(invalid type: string "https://f.example", expected a sequence)"},
      {R"({"funding":{"url":"u"}})",                  "invalid type: map, expected a sequence"},
      {R"({"funding":[{"url":"u"}]})",                "invalid type: map, expected a string"},
      {R"({"scripts":{"a":null}})",                   "invalid type: null, expected a string"},
      {R"({"scripts":{"a":1}})",                      "invalid type: integer `1`, expected a string"},
      {R"({"scripts":[]})",                           "invalid type: sequence, expected a map"},
      {R"({"os":["linux",null]})",                    "invalid type: null, expected a string"},
      {R"({"cpu":"x64"})",                            R"(invalid type: string "x64", expected a sequence)"},
      {R"({"maintainers":[{"name":"a"},"b"]})",       R"(invalid type: string "b", expected struct Human)"},
      {R"({"maintainers":[{"email":5}]})",            "invalid type: integer `5`, expected a string"},
      {R"({"maintainers":{"name":"a"}})",             "invalid type: map, expected a sequence"},
      {R"({"_hasShrinkwrap":"yes"})",                 R"(invalid type: string "yes", expected a boolean)"},
      {R"({"_npmUser":"u <u@x.io>"})",                R"(invalid type: string "u <u@x.io>", expected struct Human)"},
      {R"({"dist":"t.tgz"})",                         R"(invalid type: string "t.tgz", expected struct Dist)"},
      {R"({"_hasShrinkwrap":"q\"\\\n"})",             R"(invalid type: string "q\"\\\n", expected a boolean)"},
      {R"({"description":["a\"\\\tb"]})",             "invalid type: sequence, expected a string"},
      {R"(["a","1.0.0",null])",                       "invalid length 3, expected struct Version with 12 elements"},
      {R"([null,null,null,null,null,null,null,null,null,null,null,null,null])",
       "Expected this character to be either a ',' or a ']' while parsing"},
      {R"("1.0.0")",                                  R"(invalid type: string "1.0.0", expected struct Version)"},
      {R"(null)",                                     "invalid type: null, expected struct Version"},
      {R"(5)",                                        "invalid type: integer `5`, expected struct Version"},
  });
  // clang-format on
}

// The integer rows sit on the edges of 32 bits: 4294967295 is the largest value that fits, and
// 4294967296 or -1 is an invalid value. A fraction or exponent makes a number floating point and
// so an invalid type, even when it is whole, as 1.0 and 1e3 are.
TEST(Records, Dist) {
  // clang-format off
  expectTable(kDist, {
      {R"({})",                                                      R"({})"},
      {R"({"fileCount":12,"unpackedSize":4294967295})",              R"({fileCount:12,unpackedSize:4294967295})"},
      {R"({"fileCount":0,"unpackedSize":-0})",                       R"({fileCount:0,unpackedSize:0})"},
      {R"({"unpackedSize":4294967296})",                             "invalid value: integer `4294967296`, expected u32"},
      {R"({"unpackedSize":123456789012345678901234567890})",         "invalid value: integer `123456789012345678901234567890`, expected u32"},
      {R"({"unpackedSize":-1})",                                     "invalid value: integer `-1`, expected u32"},
      {R"({"unpackedSize":1.5})",                                    "invalid type: floating point `1.5`, expected u32"},
      {R"({"unpackedSize":1.0})",                                    "invalid type: floating point `1.0`, expected u32"},
      {R"({"fileCount":1e3})",                                       "invalid type: floating point `1000.0`, expected u32"},
      {R"({"fileCount":"12"})",                                      R"(invalid type: string "12", expected u32)"},
      {R"({"fileCount":true})",                                      "invalid type: boolean `true`, expected u32"},
      {R"({"tarball":"t","shasum":"s","integrity":"i","signatures":[{"sig":"g","keyid":"k"},["g2","k2"]],)"
       R"("attestations":{"url":"u","provenance":{"predicateType":"p"}}})",
       R"({tarball:"t",shasum:"s",integrity:"i",signatures:[{sig:"g",keyid:"k"},{sig:"g2",keyid:"k2"}],)"
       R"(attestations:{url:"u",provenance:{predicateType:"p"}}})"},
      {R"({"signatures":[],"attestations":{}})",                     R"({signatures:[],attestations:{}})"},
      {R"({"attestations":["u",["p"]]})",                            R"({attestations:{url:"u",provenance:{predicateType:"p"}}})"},
      {R"({"attestations":{"provenance":[]}})",                      "invalid length 0, expected struct Provenance with 1 element"},
      {R"({"attestations":{"provenance":["p","q"]}})",               "Expected this character to be either a ',' or a ']' while parsing"},
      {R"({"attestations":{"provenance":"p"}})",                     R"(invalid type: string "p", expected struct Provenance)"},
      {R"({"attestations":[{"url":"u"}]})",                          "invalid type: map, expected a string"},
      {R"({"signatures":{"sig":"g"}})",                              "invalid type: map, expected a sequence"},
      {R"({"signatures":[null]})",                                   "invalid type: null, expected struct Signature"},
      {R"({"signatures":[["g"]]})",                                  "invalid length 1, expected struct Signature with 2 elements"},
      {R"({"signatures":[{"sig":"a","sig":"b"}]})",                  "duplicate field `sig`"},
      {R"({"shasum":"a","shasum":"b"})",                             "duplicate field `shasum`"},
  });
  // clang-format on
}

// A RepositoryRaw field, as a larger record reads it.
std::string readRepositoryRaw(std::string_view input) {
  // A shape made by hand lets readField run on the bare value, with no enclosing object or schema.
  static constexpr FieldShape kField{"repository", "repository", FieldType::RepositoryRaw};
  json::Scanner s(input);
  FieldValue value;
  // Unlike readRecord, which returns a Status, readField reports failure by its result and leaves
  // the error in the scanner.
  if (!readField(s, kField, value)) return std::string(s.error().text());
  return show(value);
}

// The field takes a string as it stands, or a Repository in object or array form. When neither
// fits, one general message replaces the specific one, so a repeated `url` is not reported as a
// duplicate; malformed JSON still gives its syntax error. The loop is written out because
// expectTable reads whole records by schema.
TEST(Records, RepositoryRawField) {
  // clang-format off
  const Case cases[] = {
      {R"("user/repo")",                   R"("user/repo")"},
      {R"({"type":"git","url":"u"})",      R"({type:"git",url:"u"})"},
      {R"(["git","u"])",                   R"({type:"git",url:"u"})"},
      {R"(null)",                          "?"},
      {R"(5)",                             "data did not match any variant of untagged enum RepositoryRaw"},
      {R"({"url":5})",                     "data did not match any variant of untagged enum RepositoryRaw"},
      {R"(["git"])",                       "data did not match any variant of untagged enum RepositoryRaw"},
      {R"({"url":"a","url":"b"})",         "data did not match any variant of untagged enum RepositoryRaw"},
      {R"({"url":tru})",                   "Invalid literal (`true`, `false`, or a `null`) while parsing"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(readRepositoryRaw(c.input), c.expected) << c.input;
}

// On the second line the two spaces, the quoted key, the colon and a space fill columns 1 to 10,
// which puts the 5 at column 11.
TEST(Records, FailurePositionCountsWithinTheValue) {
  const std::string_view manifest = "{\n  \"name\": 5\n}";
  Record record;
  const json::Status read = readRecord(manifest, kVersion, record);
  ASSERT_FALSE(read.ok());
  // The expected text is 64 characters long; the cut leaves out whatever the rendering adds after
  // the position.
  EXPECT_EQ(json::renderError(read.error(), manifest).substr(0, 64),
            "invalid type: integer `5`, expected a string at line 2 column 11");
}

// The fields before the fault are well formed, yet the read as a whole fails. The second row shows
// that text after a complete record counts as an error too.
TEST(Records, MalformedTextFailsWithTheSyntaxError) {
  // clang-format off
  expectTable(kVersion, {
      {R"({"name":"a")",                  "EOF while parsing"},
      {R"({"name":"a"} x)",               "JSON has non-whitespace trailing characters after the value"},
      {R"({"dist":{"fileCount":1,}})",    "Expected this character to be '\"' or '}'"},
      {R"({"os":["a",]})",                "JSON has a comma after the last value in an array or object"},
  });
  // clang-format on
}

// Past the few entries searched linearly, the map finds repeated keys
// through its hash index: many keys, each met twice, keep their first
// position and their last value.
TEST(Records, OrderedMapKeepsFirstPositionAndLastValue) {
  OrderedMap<int> map;
  constexpr int kKeys = 1000;
  for (int round = 0; round < 2; ++round) {
    // 7919 shares no factor with 1000, so the products modulo 1000 visit each key number once per
    // round, in scattered order: 0, 919, 838 and so on. The second round repeats the keys with
    // values 1000 higher.
    for (int i = 0; i < kKeys; ++i) map.insert("key" + std::to_string(i * 7919 % kKeys), round * kKeys + i);
  }
  // ASSERT stops the test here on a wrong size, because the loop below indexes the entries up to
  // kKeys.
  ASSERT_EQ(map.size(), static_cast<std::size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) {
    // Entry 1, for example, must still be key919 from the first round but hold 1001 from the
    // second, not 1.
    EXPECT_EQ(map.entries()[i].first, "key" + std::to_string(i * 7919 % kKeys));
    EXPECT_EQ(map.entries()[i].second, kKeys + i);
  }
}

}  // namespace
}  // namespace packspan::package
