#include "package/fields.h"

#include "json/document.h"
#include "json/validated.h"

namespace packspan::package {

namespace {

bool reads(json::ValidText raw, const RecordSchema& schema, Record& out) { return readRecord(raw, schema, out).ok(); }

}  // namespace

// A walk over an object, or the read of a string, stops at the value's end,
// which so need not be found first: a value read from fieldOnward is passed
// over once, not twice (`versions` is most of a document).

std::optional<std::string_view> stringField(json::ValidText document, std::string_view key, std::string& scratch) {
  const std::optional<json::ValidText> raw = json::fieldOnward(document, key);
  if (!raw || json::kindOf(*raw) != json::ValueKind::String) return std::nullopt;
  json::Scanner s(*raw);
  std::string_view content;
  if (!s.readString(content, scratch)) return std::nullopt;
  return content;
}

std::optional<StringMap> stringMapField(json::ValidText document, std::string_view key) {
  const std::optional<json::ValidText> raw = json::fieldOnward(document, key);
  if (!raw || json::kindOf(*raw) == json::ValueKind::Null) return std::nullopt;
  StringMap map;
  json::forEachMember(*raw, [&](std::string_view name, std::string_view value) {
    if (std::optional<std::string> content = json::stringContent(value)) map.insert(name, std::move(*content));
    return true;
  });
  return map;
}

std::optional<RecordList> maintainersField(json::ValidText document) {
  const std::optional<json::ValidText> raw = json::lookupField(document, "maintainers");
  if (!raw || json::kindOf(*raw) == json::ValueKind::Null) return std::nullopt;
  RecordList people;
  json::forEachElement(*raw, [&](json::ValidText element) {
    Record human;
    if (reads(element, kHuman, human)) people.push_back(std::move(human));
    return true;
  });
  return people;
}

FieldValue repositoryField(json::ValidText document) {
  const std::optional<json::ValidText> raw = json::lookupField(document, "repository");
  if (!raw) return {};
  if (std::optional<std::string> text = json::stringContent(*raw)) return std::move(*text);
  auto repository = std::make_unique<Record>();
  if (!reads(*raw, kRepository, *repository)) return {};
  return repository;
}

// One pass over `versions`: each manifest is read where it stands, into one
// record that the visitor may take.
VersionsRead forEachVersion(json::ValidText document, const std::function<bool(std::string_view, Record&)>& visit) {
  const std::optional<json::ValidText> versions = json::fieldOnward(document, "versions");
  if (!versions || json::kindOf(*versions) != json::ValueKind::Object) return {};
  json::ValidScanner s(*versions);
  std::string scratch;  // the key, when it has escapes; the record reader keeps its own
  Record version;       // reused: its storage outlives one manifest
  VersionsRead read;
  static_cast<void>(s.walkMembers(scratch, [&](std::string_view key, std::size_t) {
    const std::size_t begin = s.pos();
    if (!readRecord(s, kVersion, version)) {
      json::JsonError error = s.takeError();
      json::Scanner rest(*versions, begin);
      const std::size_t end = rest.skipValue() ? rest.pos() : versions->size();
      error.offset -= begin;
      read = ManifestFailure{std::move(error), versions->view().substr(begin, end - begin), std::string(key)};
      return json::Walk::Stop;
    }
    return visit(key, version) ? json::Walk::Next : json::Walk::Stop;
  }));
  return read;
}

VersionsRead readVersions(json::ValidText document, VersionMap& out) {
  return forEachVersion(document, [&](std::string_view key, Record& version) {
    out.insert(key, std::move(version));
    return true;
  });
}

std::optional<std::string> latestTag(json::ValidText document) {
  const std::optional<json::ValidText> tags = json::lookupField(document, "dist-tags");
  if (!tags) return std::nullopt;
  std::optional<std::string> latest;
  json::forEachMember(*tags, [&](std::string_view key, std::string_view value) {
    if (key == "latest") latest = json::stringContent(value);
    return !latest;
  });
  return latest;
}

std::optional<Record> readLatestVersion(json::ValidText document) {
  const std::optional<std::string> latest = latestTag(document);
  if (!latest) return std::nullopt;
  const std::optional<json::ValidText> versions = json::fieldOnward(document, "versions");
  if (!versions) return std::nullopt;
  std::optional<Record> found;
  json::forEachMember(*versions, [&](std::string_view key, json::ValidText manifest) {
    if (key != *latest) return true;
    Record version;
    if (!reads(manifest, kVersion, version)) return true;  // unreadable: a later member may read
    found = std::move(version);
    return false;
  });
  return found;
}

}  // namespace packspan::package
