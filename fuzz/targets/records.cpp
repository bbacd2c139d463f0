// Record reading. The input is a document; one that does not validate is
// passed over, since records are read only from validated documents.
//
// - the document read as each record (Human, Repository, Version) succeeds
//   or fails as a reference reading over the reference reader's values
//   says, and holds the same field values;
// - the field readers (name, dist-tags, time, maintainers, repository,
//   versions, the latest version) give what the reference reading gives;
// - an error lies inside the value read and renders as UTF-8;
// - the text writers (record_text.h) write where the readers read and fail
//   where they fail, and what they write is one valid JSON value.
//
// The reference reading is record_reference.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "json/document.h"
#include "json/error.h"
#include "json/utf8.h"
#include "json/validated.h"
#include "package/fields.h"
#include "package/meta_info.h"
#include "package/record_text.h"
#include "package/records.h"
#include "record_reference.h"
#include "reference.h"

using namespace packspan;
namespace ref = packspan::fuzz::reference;

namespace {

using fuzz::records::Reference;
using fuzz::records::Rendering;
using fuzz::records::renderMap;
using fuzz::records::renderRecord;
using fuzz::records::renderValue;
using fuzz::records::tagged;

// The checked reading of the text and the reading of it as valid text agree
// with the reference.
void checkRecord(json::ValidText doc, const package::RecordSchema& schema) {
  const Rendering expected = Reference(doc).record(0, schema);
  package::Record record;
  package::Record unchecked;
  const json::Status read = package::readRecord(doc.view(), schema, record);
  const json::Status uncheckedRead = package::readRecord(doc, schema, unchecked);
  FUZZ_CHECK(read.ok() == expected.has_value());
  FUZZ_CHECK(uncheckedRead.ok() == read.ok());
  if (!read.ok()) {
    fuzz::checkError(read.error(), doc);
    FUZZ_CHECK(uncheckedRead.error().offset == read.error().offset &&
               uncheckedRead.error().text() == read.error().text());
  } else {
    FUZZ_CHECK(renderRecord(record) == *expected);
    FUZZ_CHECK(renderRecord(unchecked) == *expected);
  }
}

void checkFields(json::ValidText doc) {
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
    expectedRepository = tagged('s', ref::quote(reference.content(*repositoryAt)));
  } else if (repositoryAt) {
    if (Rendering r = reference.record(*repositoryAt, package::kRepository)) expectedRepository = "r" + *r;
  }
  FUZZ_CHECK(renderValue(package::repositoryField(doc)) == expectedRepository);

  // versions: every manifest read, the first failure the result; a map in
  // document order, a key met again taking the later manifest.
  package::VersionMap versions;
  const package::VersionsRead read = package::readVersions(doc, versions);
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
  FUZZ_CHECK(read.ok() != firstBad.has_value());
  if (!read.ok()) {
    FUZZ_CHECK(read.error().manifest.data() == doc.data() + *firstBad);
    fuzz::checkError(read.error().error, read.error().manifest);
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

// What a writer wrote is one whole JSON value.
void checkText(const package::TextOut& text) { FUZZ_CHECK(json::validateDocument(text.view()).ok()); }

void checkTexts(json::ValidText doc) {
  for (const package::RecordSchema* schema : {&package::kHuman, &package::kRepository, &package::kVersion}) {
    package::Record record;
    package::TextOut text;
    const bool wrote = package::writeRecordText(doc, *schema, text);
    FUZZ_CHECK(wrote == package::readRecord(doc, *schema, record).ok());
    if (wrote) checkText(text);
  }
  package::VersionMap versions;
  package::TextOut versionsText;
  const bool wroteVersions = package::writeVersionsText(doc, versionsText);
  FUZZ_CHECK(wroteVersions == package::readVersions(doc, versions).ok());
  if (wroteVersions) checkText(versionsText);
  package::TextOut latestText;
  const bool wroteLatest = package::writeLatestVersionText(doc, latestText);
  FUZZ_CHECK(wroteLatest == package::readLatestVersion(doc).has_value());
  if (wroteLatest) checkText(latestText);
  // The summary's writer reads the object form only.
  package::MetaInfoRaw meta;
  package::TextOut metaText;
  std::string_view readme;
  const bool wroteMeta = package::writeMetaInfoText(doc, metaText, readme);
  const bool readMeta = package::readMetaInfo(doc, meta).ok();
  FUZZ_CHECK(wroteMeta == (readMeta && doc[0] == '{'));
  if (wroteMeta) checkText(metaText);
  for (const std::string_view key : {"dist-tags", "time", "maintainers"}) {
    if (const std::optional<json::ValidText> raw = json::lookupField(doc, key); raw && (*raw)[0] != 'n') {
      package::TextOut text;
      if (key == "maintainers") {
        package::writeMaintainersText(*raw, text);
      } else {
        package::writeStringMapText(*raw, text);
      }
      checkText(text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const json::Result<json::ValidText> valid = json::validateDocument(input);
  if (!valid.ok()) return -1;
  const json::ValidText doc = valid.value();
  if (ref::checkDocument(doc) != ref::Verdict::Accept) return 0;  // deeper than the reference reads

  checkRecord(doc, package::kHuman);
  checkRecord(doc, package::kRepository);
  checkRecord(doc, package::kVersion);
  checkFields(doc);
  checkTexts(doc);
  return 0;
}
