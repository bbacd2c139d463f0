#include "package/meta_info.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "json/describe.h"
#include "json/scanner.h"
#include "package/document.h"
#include "package/validated.h"

namespace packspan::package {

namespace {

using json::ErrorKind;
using json::Scanner;

// Field numbers: the order of MetaInfoRaw and of the array form.
enum Field : int { kName, kDescription, kReadme, kRepository, kMaintainers, kDistTags, kTime, kVersions, kFieldCount };

constexpr std::string_view kKeys[kFieldCount] = {
    "name", "description", "readme", "repository", "maintainers", "dist-tags", "time", "versions",
};

// The fields read by the record reader's own rules.
constexpr FieldSpec kText{"", "", FieldType::String};
constexpr FieldSpec kRepositoryRaw{"repository", "repository", FieldType::RepositoryRaw};
constexpr FieldSpec kPeople{"maintainers", "maintainers", FieldType::RecordList, &kHuman};
constexpr FieldSpec kStringMap{"dist-tags", "distTags", FieldType::StringMap};

constexpr std::string_view kRecordExpectation = "struct MetaInfoRaw";
constexpr std::string_view kLengthExpectation = "struct MetaInfoRaw with 8 elements";
constexpr std::string_view kTimeExpectation = "a time object";
constexpr std::string_view kVersionsExpectation = "a map of version strings to objects";

int fieldOf(std::string_view key) {
  for (int i = 0; i < kFieldCount; ++i) {
    if (kKeys[i] == key) return i;
  }
  return -1;
}

class MetaInfoReader {
 public:
  MetaInfoReader(Scanner& s, MetaInfoRaw& out) : s_(s), out_(out) {}

  bool document() {
    if (!s_.skipWhitespaceExpectMore()) return false;
    switch (s_.peek()) {
      case '{': return objectForm();
      case '[': return arrayForm();
      default: return typeError(kRecordExpectation);
    }
  }

 private:
  // Members by key, in any order; each field at most once, others skipped.
  bool objectForm() {
    bool empty = false;
    if (!s_.beginObject(empty)) return false;
    std::uint32_t met = 0;
    for (bool more = !empty; more;) {
      const std::size_t keyAt = s_.pos();
      std::string_view key;
      if (!s_.readKey(key, keyScratch_)) return false;
      const int field = fieldOf(key);
      if (field < 0) {
        if (!skip()) return false;
      } else {
        const std::uint32_t bit = std::uint32_t{1} << field;
        if ((met & bit) != 0) return s_.fail(json::duplicateFieldError(kKeys[field], keyAt));
        met |= bit;
        if (!member(field)) return false;
      }
      if (!s_.nextMember(more)) return false;
    }
    return true;
  }

  // Element i is field i; exactly eight elements.
  bool arrayForm() {
    bool empty = false;
    if (!s_.beginArray(empty)) return false;
    if (empty) return s_.fail(json::invalidLengthError(0, kLengthExpectation, s_.pos() - 1));
    for (int field = 0;; ++field) {
      if (!member(field)) return false;
      bool more = false;
      if (!s_.nextElement(more)) return false;
      if (!more) {
        if (field + 1 < kFieldCount) {
          return s_.fail(json::invalidLengthError(field + 1, kLengthExpectation, s_.pos() - 1));
        }
        return true;
      }
      if (field + 1 == kFieldCount) return s_.fail(ErrorKind::ExpectedArrayCommaOrEnd, s_.pos());
    }
  }

  bool member(int field) {
    switch (field) {
      case kName: return readField(s_, kText, out_.name);
      case kDescription: return readField(s_, kText, out_.description);
      case kReadme: return readField(s_, kText, out_.readme);
      case kRepository: return readField(s_, kRepositoryRaw, out_.repository);
      case kMaintainers: return readField(s_, kPeople, out_.maintainers);
      case kDistTags: return readField(s_, kStringMap, out_.distTags);
      case kTime: return time();
      default: return versions();
    }
  }

  // `unpublished` sets the flag whatever it holds; string members are the
  // entries; members of other kinds are skipped.
  bool time() {
    if (!s_.skipWhitespaceExpectMore()) return false;
    if (s_.peek() != '{') return typeError(kTimeExpectation);
    bool empty = false;
    if (!s_.beginObject(empty)) return false;
    TextMap entries;
    for (bool more = !empty; more;) {
      std::string_view key;  // may live in keyScratch_, which readString leaves alone
      if (!s_.readKey(key, keyScratch_) || !s_.skipWhitespaceExpectMore()) return false;
      if (key == "unpublished") {
        out_.time.unpublished = true;
        if (!skip()) return false;
      } else if (s_.peek() == '"') {
        std::string_view text;
        if (!s_.readString(text, scratch_)) return false;
        entries.insert(kept(key, keyScratch_), kept(text, scratch_));
      } else if (!skip()) {
        return false;
      }
      if (!s_.nextMember(more)) return false;
    }
    if (!entries.empty()) out_.time.entries = std::move(entries);
    return true;
  }

  // The keys in document order; the manifests are only syntax-checked.
  bool versions() {
    if (!s_.skipWhitespaceExpectMore()) return false;
    if (s_.peek() != '{') return typeError(kVersionsExpectation);
    bool empty = false;
    if (!s_.beginObject(empty)) return false;
    for (bool more = !empty; more;) {
      std::string_view key;
      if (!s_.readKey(key, keyScratch_) || !skip()) return false;
      out_.versionKeys.push_back(kept(key, keyScratch_));
      if (!s_.nextMember(more)) return false;
    }
    return true;
  }

  // A text that readString or readKey gave, as a view that stays valid:
  // the document's bytes as they are, or a copy of what was decoded into
  // `scratch`, which the next read overwrites.
  std::string_view kept(std::string_view text, const std::string& scratch) {
    if (text.data() != scratch.data()) return text;
    return out_.decoded.emplace_back(text);
  }

  // Passes over the value at the read position. The text was validated as
  // a whole, so the value is known to be well-formed and is not checked
  // again: only string boundaries and bracket depth are followed.
  bool skip() {
    if (!s_.skipWhitespaceExpectMore()) return false;
    s_.seek(skipValidatedValue(s_.text(), s_.pos()));
    return true;
  }

  // The value at the read position is not of the expected kind: name it.
  bool typeError(std::string_view expectation) {
    std::size_t begin = 0;
    if (!s_.skipValue(&begin)) return false;
    return s_.fail(json::invalidTypeError(s_.text().substr(begin, s_.pos() - begin), expectation, begin));
  }

  Scanner& s_;
  MetaInfoRaw& out_;
  std::string scratch_;     // decoded `time` values
  std::string keyScratch_;  // decoded member names
};

}  // namespace

std::optional<json::JsonError> readMetaInfo(std::string_view document, MetaInfoRaw& out) {
  out = MetaInfoRaw{};
  Scanner s(document);
  if (!MetaInfoReader(s, out).document()) return s.takeError();
  s.skipWhitespace();
  if (!s.atEnd()) return json::JsonError::at(ErrorKind::TrailingCharacters, s.pos());
  return std::nullopt;
}

bool isUnpublished(std::string_view document) {
  const std::optional<std::string_view> time = validatedField(document, "time");
  if (!time) return false;
  bool unpublished = false;
  forEachValidatedMember(*time, [&](std::string_view key, std::string_view value) {
    const json::ValueKind kind = json::kindOf(value);
    unpublished = key == "unpublished" && (kind == json::ValueKind::String || kind == json::ValueKind::Object);
    return !unpublished;
  });
  return unpublished;
}

}  // namespace packspan::package
