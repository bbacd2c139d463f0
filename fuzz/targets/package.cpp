// The Package document and the readers of its members that trust its text
// to be valid: loading, the unchecked walks (validated.h), positions, the
// version diff, the meta info and the unpublished state. The input is a
// path and a text (path_input.h); the path's keys are also the versions a
// caller knows.
//
// - On any text, valid or not, the readers made for a ValidText read
//   nothing outside it (the sanitizers' part) and stay inside it.
// - load keeps exactly the value that validateDocument delimits.
// - On a valid document, the unchecked walks agree with the checked ones
//   (forEachMember, lookupField, locateValue), and diffVersions,
//   readMetaInfo and isUnpublished give what a reference reading of the
//   document gives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "compared_kernels.h"
#include "json/document.h"
#include "json/locate.h"
#include "json/simd/kernels.h"
#include "json/validated.h"
#include "package/diff.h"
#include "package/meta_info.h"
#include "package/package_document.h"
#include "package/positions.h"
#include "path_input.h"
#include "record_reference.h"
#include "reference.h"

using namespace packspan;
namespace ref = packspan::fuzz::reference;
using fuzz::records::Reference;
using fuzz::records::Rendering;
using fuzz::records::renderMap;
using fuzz::records::renderValue;

namespace packspan::json {

// Takes any text as valid, for the check that the unchecked readers stay
// inside whatever text they are given.
struct ValidTextProbe {
  static ValidText of(std::string_view text) { return ValidText(text); }
};

}  // namespace packspan::json

namespace {

struct Member {
  std::string name;
  std::string_view raw;
  bool operator==(const Member&) const = default;
};

template <class Text, class ForEach>
std::vector<Member> membersBy(Text raw, ForEach forEach) {
  std::vector<Member> out;
  forEach(raw, [&](std::string_view key, std::string_view value) {
    out.push_back({std::string(key), value});
    return true;
  });
  return out;
}

std::vector<Member> checkedMembers(std::string_view raw) {
  return membersBy(raw, [](std::string_view r, auto&& visit) { json::forEachMember(r, visit); });
}

std::vector<Member> uncheckedMembers(json::ValidText raw) {
  return membersBy(raw, [](json::ValidText r, auto&& visit) { json::forEachMember(r, visit); });
}

bool inside(std::string_view text, std::string_view part) {
  return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

// What the unchecked readers do on any text: stay inside it.
void checkContained(std::string_view any, const json::PathKeys& keys) {
  const json::ValidText text = json::ValidTextProbe::of(any);
  for (std::size_t pos = 0; pos < text.size() && pos < 64; ++pos) {
    FUZZ_CHECK(json::skipValidatedValue(text, pos) <= text.size());
    if (text[pos] != '{' && text[pos] != '[') continue;
    for (const json::simd::Kernels* kernels : json::simd::comparedKernels()) {
      FUZZ_CHECK(kernels->skipValidatedContainer(text, pos) <= text.size());
    }
  }
  for (const Member& m : uncheckedMembers(text)) FUZZ_CHECK(inside(text, m.raw));
  if (!keys.empty()) {
    if (std::optional<json::ValidText> raw = json::lookupField(text, keys[0])) FUZZ_CHECK(inside(text, *raw));
    if (std::optional<json::ValidText> rest = json::fieldOnward(text, keys[0])) FUZZ_CHECK(inside(text, *rest));
  }
  if (std::optional<json::ValidText> raw = json::valueAt(text, keys)) FUZZ_CHECK(inside(text, *raw));
  if (std::optional<json::ValueSpan> span = package::positionAt(text, keys)) FUZZ_CHECK(span->end <= text.size());
  const package::VersionDiff diff = package::diffVersions(text, keys);
  for (const package::AddedVersion& added : diff.added) FUZZ_CHECK(added.manifest.end <= text.size());
  package::MetaInfoRaw meta;
  const json::Status read = package::readMetaInfo(text, meta);
  if (!read.ok()) FUZZ_CHECK(read.error().offset <= text.size());
  static_cast<void>(package::isUnpublished(text));  // for the sanitizers: nothing outside the text is read
}

void checkWalks(json::ValidText doc, const json::PathKeys& keys) {
  FUZZ_CHECK(json::skipValidatedValue(doc, 0) == doc.size());
  if (doc[0] == '{' || doc[0] == '[') {
    for (const json::simd::Kernels* kernels : json::simd::comparedKernels()) {
      FUZZ_CHECK(kernels->skipValidatedContainer(doc, 0) == doc.size());
    }
  }
  const std::vector<Member> members = checkedMembers(doc);
  FUZZ_CHECK(uncheckedMembers(doc) == members);
  json::forEachMember(doc, [&](std::string_view, json::ValidText raw) {
    if (json::kindOf(raw) == json::ValueKind::Object) FUZZ_CHECK(uncheckedMembers(raw) == checkedMembers(raw));
    return true;
  });
  for (const std::string& key : keys) {
    const std::optional<json::ValidText> unchecked = json::lookupField(doc, key);
    const std::optional<std::string_view> checked = json::lookupField(doc.view(), key);
    FUZZ_CHECK(unchecked.has_value() == checked.has_value());
    if (unchecked) FUZZ_CHECK(unchecked->data() == checked->data() && unchecked->size() == checked->size());
  }
  const json::Lookup lookup = json::locateValue(doc, keys);
  // A path through a value that is not an object fails the lookup and has no value.
  const std::optional<json::FoundValue> found = lookup.ok() ? lookup.value() : std::nullopt;
  const std::optional<json::ValidText> raw = json::valueAt(doc, keys);
  FUZZ_CHECK(raw.has_value() == found.has_value());
  if (!raw) {
    FUZZ_CHECK(!package::positionAt(doc, keys).has_value());
    return;
  }
  FUZZ_CHECK(raw->data() == doc.data() + found->begin && raw->size() == found->length);
  const json::ValueSpan span = json::spanOf(*found);
  const std::optional<json::ValueSpan> position = package::positionAt(doc, keys);
  FUZZ_CHECK(position && position->start == span.start && position->end == span.end);
}

void checkDiff(json::ValidText doc, const json::PathKeys& known) {
  const package::VersionDiff diff = package::diffVersions(doc, known);
  std::vector<std::pair<std::string, json::ValueSpan>> added;  // expected
  std::vector<std::string> removed;
  Reference reference(doc);
  if (const std::optional<std::size_t> versions = reference.top("versions")) {
    // Each distinct key at its first place, with the span of its last value.
    std::vector<std::pair<std::string, json::ValueSpan>> keys;
    const std::vector<ref::Child> members =
        doc[*versions] == '{' ? ref::children(doc, *versions) : std::vector<ref::Child>();
    for (const ref::Child& member : members) {
      const json::ValueSpan span{static_cast<std::uint32_t>(member.begin), static_cast<std::uint32_t>(member.end)};
      bool again = false;
      for (auto& [key, at] : keys) {
        if (key == member.name) {
          at = span;
          again = true;
        }
      }
      if (!again) keys.emplace_back(member.name, span);
    }
    const std::set<std::string> knownSet(known.begin(), known.end());
    for (const auto& entry : keys) {
      if (knownSet.count(entry.first) == 0) added.push_back(entry);
    }
    std::set<std::string> seen;
    for (const std::string& k : known) {
      bool inDocument = false;
      for (const auto& entry : keys) inDocument = inDocument || entry.first == k;
      if (!inDocument && seen.insert(k).second) removed.push_back(k);
    }
  }
  FUZZ_CHECK(diff.added.size() == added.size() && diff.removed.size() == removed.size());
  for (std::size_t i = 0; i < added.size(); ++i) {
    FUZZ_CHECK(diff.added[i].version == added[i].first);
    FUZZ_CHECK(diff.added[i].manifest.start == added[i].second.start &&
               diff.added[i].manifest.end == added[i].second.end);
  }
  for (std::size_t i = 0; i < removed.size(); ++i) FUZZ_CHECK(diff.removed[i] == removed[i]);
}

// The meta info in one text form, or nothing when it does not read.
std::string renderMeta(const package::MetaInfoRaw& meta) {
  std::string out;
  for (const package::FieldValue* f :
       {&meta.name, &meta.description, &meta.readme, &meta.repository, &meta.maintainers, &meta.distTags}) {
    out += renderValue(*f) + ";";
  }
  if (meta.time.entries) {
    package::StringMap time;
    for (const auto& [key, value] : meta.time.entries->entries()) time.insert(key, std::string(value));
    out += renderMap(time);
  } else {
    out += "~";
  }
  out += meta.time.unpublished ? ";u;" : ";-;";
  for (std::string_view key : meta.versionKeys) out += ref::quote(key) + ",";
  return out;
}

// The reference reading of the meta info: the first six fields by the
// record rules, `time` and `versions` objects (null fails), each of the
// eight keys at most once; or an array of exactly eight elements.
Rendering referenceMeta(std::string_view doc) {
  static constexpr package::FieldShape kFields[] = {
      {"name", "", package::FieldType::String},
      {"description", "", package::FieldType::String},
      {"readme", "", package::FieldType::String},
      {"repository", "", package::FieldType::RepositoryRaw},
      {"maintainers", "", package::FieldType::RecordList, &package::kHuman},
      {"dist-tags", "", package::FieldType::StringMap},
      {"time", "", package::FieldType::String},
      {"versions", "", package::FieldType::String},
  };
  Reference reference(doc);
  std::vector<std::string> parts(6, "~");
  std::string time = "~;-;", versions;
  auto readTime = [&](std::size_t pos) {
    if (doc[pos] != '{') return false;
    package::StringMap entries;
    bool unpublished = false;
    for (const ref::Child& member : ref::children(doc, pos)) {
      if (member.name == "unpublished") {
        unpublished = true;
      } else if (doc[member.begin] == '"') {
        entries.insert(member.name, reference.content(member.begin));
      }
    }
    time = (entries.empty() ? std::string("~") : renderMap(entries)) + (unpublished ? ";u;" : ";-;");
    return true;
  };
  auto readVersions = [&](std::size_t pos) {
    if (doc[pos] != '{') return false;
    for (const ref::Child& member : ref::children(doc, pos)) versions += ref::quote(member.name) + ",";
    return true;
  };
  auto read = [&](std::size_t field, std::size_t pos) {
    if (field == 6) return readTime(pos);
    if (field == 7) return readVersions(pos);
    Rendering value = reference.field(pos, kFields[field]);
    if (!value) return false;
    parts[field] = *value;
    return true;
  };
  const std::vector<ref::Child> children = ref::children(doc, 0);
  if (doc[0] == '{') {
    std::vector<bool> met(8, false);
    for (const ref::Child& member : children) {
      std::size_t field = 0;
      while (field < 8 && kFields[field].key != member.name) ++field;
      if (field == 8) continue;
      if (met[field] || !read(field, member.begin)) return std::nullopt;
      met[field] = true;
    }
  } else if (doc[0] == '[') {
    if (children.size() != 8) return std::nullopt;
    for (std::size_t field = 0; field < 8; ++field) {
      if (!read(field, children[field].begin)) return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  std::string out;
  for (const std::string& part : parts) out += part + ";";
  return out + time + versions;
}

void checkMetaAndUnpublished(json::ValidText doc) {
  package::MetaInfoRaw meta;
  const json::Status read = package::readMetaInfo(doc, meta);
  const Rendering expected = referenceMeta(doc);
  FUZZ_CHECK(read.ok() == expected.has_value());
  if (!read.ok()) {
    fuzz::checkError(read.error(), doc);
  } else {
    FUZZ_CHECK(renderMeta(meta) == *expected);
  }

  bool unpublished = false;
  if (const std::optional<std::size_t> time = Reference(doc).top("time"); time && doc[*time] == '{') {
    for (const ref::Child& member : ref::children(doc, *time)) {
      if (member.name == "unpublished" && (doc[member.begin] == '"' || doc[member.begin] == '{')) {
        unpublished = true;
        break;
      }
    }
  }
  FUZZ_CHECK(package::isUnpublished(doc) == unpublished);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PathInput input;
  if (!fuzz::splitPathInput(data, size, input)) return -1;
  const std::string_view text = input.text;
  checkContained(text, input.keys);

  const json::Result<json::ValidText> validated = json::validateDocument(text);
  const bool valid = validated.ok();
  package::DocumentStore store;
  const package::Loaded loaded = package::PackageDocument::load(text, store);
  FUZZ_CHECK(loaded.ok() == valid);
  if (!valid) {
    FUZZ_CHECK(!loaded.error().message.empty());
    return 0;
  }
  FUZZ_CHECK(loaded.value().document != nullptr);
  const json::ValidText doc = loaded.value().document->text();
  FUZZ_CHECK(doc.view() == validated.value().view());
  if (ref::checkDocument(doc) != ref::Verdict::Accept) return 0;  // deeper than the reference reads

  checkWalks(doc, input.keys);
  checkDiff(doc, input.keys);
  checkMetaAndUnpublished(doc);
  return 0;
}
