#include "package/fields.h"

#include "package/document.h"
#include "package/validated.h"

namespace packspan::package {

namespace {

bool reads(std::string_view raw, const RecordSchema& schema, Record& out) { return !readRecord(raw, schema, out); }

// The text from the value of the first top-level member `key` on to the end
// of the document. A walk over an object, or the read of a string, stops at
// the value's end, which so need not be found first: a value read this way
// is passed over once, not twice (`versions` is most of a document).
std::optional<std::string_view> fieldOnward(std::string_view document, std::string_view key) {
  const std::optional<std::size_t> begin = memberValueStart(document, key);
  if (!begin) return std::nullopt;
  return document.substr(*begin);
}

}  // namespace

std::optional<std::string_view> stringField(std::string_view document, std::string_view key, std::string& scratch) {
  const std::optional<std::string_view> raw = fieldOnward(document, key);
  if (!raw || json::kindOf(*raw) != json::ValueKind::String) return std::nullopt;
  json::Scanner s(*raw);
  std::string_view content;
  if (!s.readString(content, scratch)) return std::nullopt;
  return content;
}

std::optional<StringMap> stringMapField(std::string_view document, std::string_view key) {
  const std::optional<std::string_view> raw = fieldOnward(document, key);
  if (!raw || json::kindOf(*raw) == json::ValueKind::Null) return std::nullopt;
  StringMap map;
  forEachValidatedMember(*raw, [&](std::string_view name, std::string_view value) {
    if (std::optional<std::string> content = stringContent(value)) map.insert(name, std::move(*content));
    return true;
  });
  return map;
}

std::optional<RecordList> maintainersField(std::string_view document) {
  const std::optional<std::string_view> raw = validatedField(document, "maintainers");
  if (!raw || json::kindOf(*raw) == json::ValueKind::Null) return std::nullopt;
  RecordList people;
  forEachElement(*raw, [&](std::string_view element) {
    Record human;
    if (reads(element, kHuman, human)) people.push_back(std::move(human));
    return true;
  });
  return people;
}

FieldValue repositoryField(std::string_view document) {
  const std::optional<std::string_view> raw = validatedField(document, "repository");
  if (!raw) return {};
  if (std::optional<std::string> text = stringContent(*raw)) return std::move(*text);
  auto repository = std::make_unique<Record>();
  if (!reads(*raw, kRepository, *repository)) return {};
  return repository;
}

// One pass over `versions`: each manifest is read where it stands, into one
// record that the visitor may take.
std::optional<ManifestFailure> forEachVersion(std::string_view document,
                                              const std::function<bool(std::string_view, Record&)>& visit) {
  const std::optional<std::string_view> versions = fieldOnward(document, "versions");
  if (!versions || json::kindOf(*versions) != json::ValueKind::Object) return std::nullopt;
  json::Scanner s(*versions);
  std::string scratch;
  bool empty = false;
  Record version;  // reused: its storage outlives one manifest
  for (bool more = s.beginObject(empty) && !empty; more;) {
    std::string_view key;  // in `scratch` or the text; the record reader keeps its own
    if (!s.readKey(key, scratch)) break;
    const std::size_t begin = s.pos();
    if (!readRecord(s, kVersion, version, Source::Validated)) {
      json::JsonError error = s.takeError();
      json::Scanner rest(*versions, begin);
      const std::size_t end = rest.skipValue() ? rest.pos() : versions->size();
      error.offset -= begin;
      return ManifestFailure{std::move(error), versions->substr(begin, end - begin), std::string(key)};
    }
    if (!visit(key, version)) break;
    if (!s.nextMember(more)) break;
  }
  return std::nullopt;
}

std::optional<ManifestFailure> readVersions(std::string_view document, VersionMap& out) {
  return forEachVersion(document, [&](std::string_view key, Record& version) {
    out.insert(key, std::move(version));
    return true;
  });
}

std::optional<std::string> latestTag(std::string_view document) {
  const std::optional<std::string_view> tags = validatedField(document, "dist-tags");
  if (!tags) return std::nullopt;
  std::optional<std::string> latest;
  forEachValidatedMember(*tags, [&](std::string_view key, std::string_view value) {
    if (key == "latest") latest = stringContent(value);
    return !latest;
  });
  return latest;
}

std::optional<Record> readLatestVersion(std::string_view document) {
  const std::optional<std::string> latest = latestTag(document);
  if (!latest) return std::nullopt;
  const std::optional<std::string_view> versions = fieldOnward(document, "versions");
  if (!versions) return std::nullopt;
  std::optional<Record> found;
  forEachValidatedMember(*versions, [&](std::string_view key, std::string_view manifest) {
    if (key != *latest) return true;
    Record version;
    if (!reads(manifest, kVersion, version)) return true;  // unreadable: a later member may read
    found = std::move(version);
    return false;
  });
  return found;
}

}  // namespace packspan::package
