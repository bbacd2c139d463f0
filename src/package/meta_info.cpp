#include "package/meta_info.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "json/scanner.h"
#include "json/validated.h"
#include "package/record_reader.h"

namespace packspan::package {

namespace {

constexpr FieldShape kMetaInfoFields[] = {
    {"name", "name", FieldType::String},
    {"description", "description", FieldType::String},
    {"readme", "readme", FieldType::String},
    {"repository", "repository", FieldType::RepositoryRaw},
    {"maintainers", "maintainers", FieldType::RecordList, &kHuman},
    {"dist-tags", "distTags", FieldType::StringMap},
    {"time", "time", FieldType::OwnRule},
    {"versions", "versionKeys", FieldType::OwnRule},
};
static_assert(std::size(kMetaInfoFields) == kMetaVersions + 1);

}  // namespace

constinit const RecordSchema kMetaInfo{"MetaInfoRaw", kMetaInfoFields};

namespace {

using json::ErrorKind;
using json::Walk;

constexpr std::string_view kTimeExpectation = "a time object";
constexpr std::string_view kVersionsExpectation = "a map of version strings to objects";

// Reads the document as a record of kMetaInfo; `time` and `versions` by
// their own rules, every other field as the record reader reads its type.
class MetaInfoReader {
 public:
  MetaInfoReader(json::ValidScanner& s, MetaInfoRaw& out) : s_(s), reader_(s), out_(out) {}

  bool document() {
    return reader_.fields(kMetaInfo, [this](std::size_t field) {
      switch (field) {
        case kMetaName: return reader_.field(kMetaInfoFields[field], out_.name);
        case kMetaDescription: return reader_.field(kMetaInfoFields[field], out_.description);
        case kMetaReadme: return reader_.field(kMetaInfoFields[field], out_.readme);
        case kMetaRepository: return reader_.field(kMetaInfoFields[field], out_.repository);
        case kMetaMaintainers: return reader_.field(kMetaInfoFields[field], out_.maintainers);
        case kMetaDistTags: return reader_.field(kMetaInfoFields[field], out_.distTags);
        case kMetaTime: return time();
        default: return versions();
      }
    });
  }

 private:
  // `unpublished` sets the flag whatever it holds; string members are the
  // entries; members of other kinds are passed over.
  bool time() {
    if (!s_.skipWhitespaceExpectMore()) return false;
    if (s_.peek() != '{') return reader_.typeError(kTimeExpectation);
    TextMap entries;
    std::string& keyScratch = reader_.keyScratch();
    // `key` may live in keyScratch, which readString leaves alone.
    const Walk walk = s_.walkMembers(keyScratch, [&](std::string_view key, std::size_t) {
      if (!s_.skipWhitespaceExpectMore()) return Walk::Fail;
      if (key == "unpublished") {
        out_.time.unpublished = true;
        s_.passValue();
      } else if (s_.peek() == '"') {
        std::string_view text;
        if (!s_.readString(text, scratch_)) return Walk::Fail;
        entries.insert(kept(key, keyScratch), kept(text, scratch_));
      } else {
        s_.passValue();
      }
      return Walk::Next;
    });
    if (walk != Walk::Next) return false;
    if (!entries.empty()) out_.time.entries = std::move(entries);
    return true;
  }

  // The keys in document order; the manifests are passed over.
  bool versions() {
    if (!s_.skipWhitespaceExpectMore()) return false;
    if (s_.peek() != '{') return reader_.typeError(kVersionsExpectation);
    std::string& keyScratch = reader_.keyScratch();
    const Walk walk = s_.walkMembers(keyScratch, [&](std::string_view key, std::size_t) {
      if (!s_.skipWhitespaceExpectMore()) return Walk::Fail;
      s_.passValue();
      out_.versionKeys.push_back(kept(key, keyScratch));
      return Walk::Next;
    });
    return walk == Walk::Next;
  }

  // A text that readString or readKey gave, as a view that stays valid:
  // the document's bytes as they are, or a copy of what was decoded into
  // `scratch`, which the next read overwrites.
  std::string_view kept(std::string_view text, const std::string& scratch) {
    if (text.data() != scratch.data()) return text;
    return out_.decoded.emplace_back(text);
  }

  json::ValidScanner& s_;
  RecordReader<json::ValidScanner> reader_;
  MetaInfoRaw& out_;
  std::string scratch_;  // decoded `time` values
};

}  // namespace

json::Status readMetaInfo(json::ValidText document, MetaInfoRaw& out) {
  out = MetaInfoRaw{};
  json::ValidScanner s(document);
  if (!MetaInfoReader(s, out).document()) return s.takeError();
  s.skipWhitespace();
  if (!s.atEnd()) return json::JsonError::at(ErrorKind::TrailingCharacters, s.pos());
  return {};
}

bool isUnpublished(json::ValidText document) {
  const std::optional<json::ValidText> time = json::lookupField(document, "time");
  if (!time) return false;
  bool unpublished = false;
  json::forEachMember(*time, [&](std::string_view key, std::string_view value) {
    const json::ValueKind kind = json::kindOf(value);
    unpublished = key == "unpublished" && (kind == json::ValueKind::String || kind == json::ValueKind::Object);
    return !unpublished;
  });
  return unpublished;
}

}  // namespace packspan::package
