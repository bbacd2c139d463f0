// Record reading. The input is a document; one that does not validate is
// passed over, since records are read only from validated documents.
//
// - the document read as each record (Human, Repository, Version) succeeds
//   or fails as a reference reading over the reference reader's values
//   says, and holds the same field values;
// - the field readers (name, dist-tags, time, maintainers, repository,
//   versions, the latest version) give what the reference reading gives;
// - an error lies inside the value read and renders as UTF-8.
//
// The reference reading follows the record tables (records.h) with rules
// of its own: null holds nothing, object form by key with unknown keys
// skipped and a field met twice failing, array form with exactly one
// element per field, u32 an integer from 0 to 4294967295 (`-0` is 0).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "check.h"
#include "json/error.h"
#include "json/utf8.h"
#include "package/document.h"
#include "package/fields.h"
#include "package/records.h"
#include "reference.h"

using namespace packspan;
namespace ref = packspan::fuzz::reference;
using package::FieldType;

namespace {

// Both readings are compared through one text form: `~` for nothing, `s"…"`
// for a string, `u7`, `b1`, `[…]` for lists, `{k:v,…}` for maps, `r{…}` for
// records.
using Rendering = std::optional<std::string>;

std::string renderValue(const package::FieldValue& value);

std::string renderRecord(const package::Record& record) {
  std::string out = "{";
  for (const package::FieldValue& field : record.fields) out += renderValue(field) + ";";
  return out + "}";
}

std::string renderMap(const package::StringMap& map) {
  std::string out = "{";
  for (const auto& [key, value] : map.entries()) out += ref::quote(key) + ":" + ref::quote(value) + ",";
  return out + "}";
}

std::string renderValue(const package::FieldValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "~";
        } else if constexpr (std::is_same_v<T, std::string>) {
          FUZZ_CHECK(ref::isUtf8(v));
          return "s" + ref::quote(v);
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
          return "u" + std::to_string(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "b1" : "b0";
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          std::string out = "[";
          for (const std::string& s : v) out += ref::quote(s) + ",";
          return out + "]";
        } else if constexpr (std::is_same_v<T, package::StringMap>) {
          return renderMap(v);
        } else if constexpr (std::is_same_v<T, std::unique_ptr<package::Record>>) {
          return "r" + renderRecord(*v);
        } else {
          std::string out = "[";
          for (const package::Record& r : v) out += "r" + renderRecord(r) + ",";
          return out + "]";
        }
      },
      value);
}

// The reference reading, over a validated text.
class Reference {
 public:
  explicit Reference(std::string_view text) : text_(text) {}

  Rendering record(std::size_t pos, const package::RecordSchema& schema) {
    const std::size_t n = schema.fields.size();
    std::vector<std::string> fields(n, "~");
    const std::vector<ref::Child> children = ref::children(text_, pos);
    if (text_[pos] == '{') {
      std::vector<bool> met(n, false);
      for (const ref::Child& member : children) {
        std::size_t i = 0;
        while (i < n && schema.fields[i].key != member.name) ++i;
        if (i == n) continue;
        if (met[i]) return std::nullopt;
        met[i] = true;
        Rendering value = field(member.begin, schema.fields[i]);
        if (!value) return std::nullopt;
        fields[i] = *value;
      }
    } else if (text_[pos] == '[') {
      if (children.size() != n) return std::nullopt;
      for (std::size_t i = 0; i < n; ++i) {
        Rendering value = field(children[i].begin, schema.fields[i]);
        if (!value) return std::nullopt;
        fields[i] = *value;
      }
    } else {
      return std::nullopt;
    }
    std::string out = "{";
    for (const std::string& f : fields) out += f + ";";
    return out + "}";
  }

  Rendering field(std::size_t pos, const package::FieldSpec& spec) {
    const char c = text_[pos];
    if (c == 'n') return "~";
    switch (spec.type) {
      case FieldType::String:
        if (c != '"') return std::nullopt;
        return "s" + ref::quote(content(pos));
      case FieldType::U32: return u32(pos);
      case FieldType::Boolean:
        if (c != 't' && c != 'f') return std::nullopt;
        return c == 't' ? "b1" : "b0";
      case FieldType::StringList: {
        if (c != '[') return std::nullopt;
        std::string out = "[";
        for (const ref::Child& element : ref::children(text_, pos)) {
          if (text_[element.begin] != '"') return std::nullopt;
          out += ref::quote(content(element.begin)) + ",";
        }
        return out + "]";
      }
      case FieldType::StringMap: {
        if (c != '{') return std::nullopt;
        std::optional<package::StringMap> map = stringMap(pos, /*strict=*/true);
        if (!map) return std::nullopt;
        return renderMap(*map);
      }
      case FieldType::Record: {
        Rendering r = record(pos, *spec.record);
        if (!r) return std::nullopt;
        return "r" + *r;
      }
      case FieldType::RecordList: {
        if (c != '[') return std::nullopt;
        std::string out = "[";
        for (const ref::Child& element : ref::children(text_, pos)) {
          Rendering r = record(element.begin, *spec.record);
          if (!r) return std::nullopt;
          out += "r" + *r + ",";
        }
        return out + "]";
      }
      case FieldType::RepositoryRaw: {
        if (c == '"') return "s" + ref::quote(content(pos));
        if (c != '{' && c != '[') return std::nullopt;
        Rendering r = record(pos, package::kRepository);
        if (!r) return std::nullopt;
        return "r" + *r;
      }
    }
    return std::nullopt;
  }

  // A string's decoded content.
  std::string content(std::size_t pos) {
    const std::size_t end = ref::valueEnd(text_, pos).end;
    return ref::decodeString(text_.substr(pos + 1, end - pos - 2));
  }

  // The string-valued members of an object, as a map builds them; strict:
  // any other member value fails.
  std::optional<package::StringMap> stringMap(std::size_t pos, bool strict) {
    package::StringMap map;
    for (const ref::Child& member : ref::children(text_, pos)) {
      if (text_[member.begin] == '"') {
        map.insert(member.name, content(member.begin));
      } else if (strict) {
        return std::nullopt;
      }
    }
    return map;
  }

  // The value of the first top-level member named `key`.
  std::optional<std::size_t> top(std::string_view key) {
    if (text_[0] != '{') return std::nullopt;
    for (const ref::Child& member : ref::children(text_, 0)) {
      if (member.name == key) return member.begin;
    }
    return std::nullopt;
  }

  std::string_view text() const { return text_; }

 private:
  Rendering u32(std::size_t pos) {
    const std::size_t end = ref::valueEnd(text_, pos).end;
    const std::string_view number = text_.substr(pos, end - pos);
    if (number.find_first_not_of("-0123456789") != std::string_view::npos) return std::nullopt;
    if (number[0] == '-') {
      if (number != "-0") return std::nullopt;
      return "u0";
    }
    if (number.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : number) value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return "u" + std::to_string(value);
  }

  std::string_view text_;
};

void checkRecord(std::string_view doc, const package::RecordSchema& schema) {
  package::Record record;
  const std::optional<json::JsonError> error = package::readRecord(doc, schema, record);
  const Rendering expected = Reference(doc).record(0, schema);
  FUZZ_CHECK(error.has_value() == !expected.has_value());
  if (error) {
    fuzz::checkError(*error, doc);
  } else {
    FUZZ_CHECK(renderRecord(record) == *expected);
  }
}

void checkFields(std::string_view doc) {
  Reference reference(doc);

  std::string scratch;
  const std::optional<std::string_view> name = package::stringField(doc, "name", scratch);
  const std::optional<std::size_t> nameAt = reference.top("name");
  FUZZ_CHECK(name.has_value() == (nameAt && doc[*nameAt] == '"'));
  if (name) FUZZ_CHECK(*name == reference.content(*nameAt));

  for (const std::string_view key : {"dist-tags", "time"}) {
    const std::optional<package::StringMap> map = package::stringMapField(doc, key);
    const std::optional<std::size_t> at = reference.top(key);
    FUZZ_CHECK(map.has_value() == (at && doc[*at] != 'n'));
    if (map) {
      const std::string expected = doc[*at] == '{' ? renderMap(*reference.stringMap(*at, false)) : "{}";
      FUZZ_CHECK(renderMap(*map) == expected);
    }
  }

  const std::optional<package::RecordList> maintainers = package::maintainersField(doc);
  const std::optional<std::size_t> maintainersAt = reference.top("maintainers");
  FUZZ_CHECK(maintainers.has_value() == (maintainersAt && doc[*maintainersAt] != 'n'));
  if (maintainers) {
    std::string expected;
    if (doc[*maintainersAt] == '[') {
      for (const ref::Child& element : ref::children(doc, *maintainersAt)) {
        if (Rendering human = reference.record(element.begin, package::kHuman)) expected += *human;
      }
    }
    std::string seen;
    for (const package::Record& human : *maintainers) seen += renderRecord(human);
    FUZZ_CHECK(seen == expected);
  }

  const std::optional<std::size_t> repositoryAt = reference.top("repository");
  std::string expectedRepository = "~";
  if (repositoryAt && doc[*repositoryAt] == '"') {
    expectedRepository = "s" + ref::quote(reference.content(*repositoryAt));
  } else if (repositoryAt) {
    if (Rendering r = reference.record(*repositoryAt, package::kRepository)) expectedRepository = "r" + *r;
  }
  FUZZ_CHECK(renderValue(package::repositoryField(doc)) == expectedRepository);

  // versions: every manifest read, the first failure the result; a map in
  // document order, a key met again taking the later manifest.
  package::VersionMap versions;
  const std::optional<package::ManifestFailure> failure = package::readVersions(doc, versions);
  const std::optional<std::size_t> versionsAt = reference.top("versions");
  std::optional<std::size_t> firstBad;
  package::OrderedMap<std::string> expectedVersions;
  if (versionsAt && doc[*versionsAt] == '{') {
    for (const ref::Child& member : ref::children(doc, *versionsAt)) {
      Rendering manifest = reference.record(member.begin, package::kVersion);
      if (!manifest) {
        firstBad = member.begin;
        break;
      }
      expectedVersions.insert(member.name, *manifest);
    }
  }
  FUZZ_CHECK(failure.has_value() == firstBad.has_value());
  if (failure) {
    FUZZ_CHECK(failure->manifest.data() == doc.data() + *firstBad);
    fuzz::checkError(failure->error, failure->manifest);
  } else {
    FUZZ_CHECK(versions.size() == expectedVersions.size());
    for (std::size_t i = 0; i < versions.size(); ++i) {
      FUZZ_CHECK(versions.entries()[i].first == expectedVersions.entries()[i].first);
      FUZZ_CHECK(renderRecord(versions.entries()[i].second) == expectedVersions.entries()[i].second);
    }
  }

  // The latest version: the first `latest` tag with a string value, then
  // the first manifest under that key that reads.
  std::optional<std::string> latest;
  if (const std::optional<std::size_t> tags = reference.top("dist-tags"); tags && doc[*tags] == '{') {
    for (const ref::Child& member : ref::children(doc, *tags)) {
      if (member.name == "latest" && doc[member.begin] == '"') {
        latest = reference.content(member.begin);
        break;
      }
    }
  }
  FUZZ_CHECK(package::latestTag(doc) == latest);
  Rendering expectedLatest;
  if (latest && versionsAt && doc[*versionsAt] == '{') {
    for (const ref::Child& member : ref::children(doc, *versionsAt)) {
      if (member.name != *latest) continue;
      expectedLatest = reference.record(member.begin, package::kVersion);
      if (expectedLatest) break;
    }
  }
  const std::optional<package::Record> latestVersion = package::readLatestVersion(doc);
  FUZZ_CHECK(latestVersion.has_value() == expectedLatest.has_value());
  if (latestVersion) FUZZ_CHECK(renderRecord(*latestVersion) == *expectedLatest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  package::DocumentRange range;
  if (package::validateDocument(input, range)) return -1;
  const std::string_view doc = input.substr(range.begin, range.end - range.begin);
  if (ref::checkDocument(doc) != ref::Verdict::Accept) return 0;  // deeper than the reference reads

  checkRecord(doc, package::kHuman);
  checkRecord(doc, package::kRepository);
  checkRecord(doc, package::kVersion);
  checkFields(doc);
  return 0;
}
