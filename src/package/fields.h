// The top-level fields of a package document and its version manifests.
//
// The field readers are lenient: a member that is missing, `null`, of an
// unexpected kind or unreadable gives nothing or an empty result, never an
// error. `readVersions` is strict: the first manifest that does not read is
// the result. Each looks up only its own member (the first of its name) and
// reads nothing after it.
//
// `document` is a ValidText, as a Package keeps it: values the readers pass
// over are not checked again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/valid_text.h"
#include "package/ordered_map.h"
#include "package/records.h"

namespace packspan::package {

// `name`, `description`, `readme`: the decoded content of a string member,
// viewing the document when it holds no escape and `scratch` otherwise.
// Nothing for any other kind.
[[nodiscard]] std::optional<std::string_view> stringField(json::ValidText document, std::string_view key,
                                                          std::string& scratch);

// `dist-tags`, `time`: the string-valued members of an object, other members
// left out. Nothing when the member is absent or `null`; empty for a string,
// number, boolean or array.
[[nodiscard]] std::optional<StringMap> stringMapField(json::ValidText document, std::string_view key);

// `maintainers`: the elements of an array that read as Human, the others
// dropped. Nothing when absent or `null`; empty for any other kind.
[[nodiscard]] std::optional<RecordList> maintainersField(json::ValidText document);

// `repository`: a std::string or a Repository record; nothing when absent or
// when the value is neither a string nor readable as a Repository.
[[nodiscard]] FieldValue repositoryField(json::ValidText document);

using VersionMap = OrderedMap<Record>;

// The first manifest that does not read, with the manifest's own text: the
// error's offset counts from its first byte. More than a JsonError: the
// message is rendered over the manifest and names its version.
struct ManifestFailure {
  json::JsonError error;      // offset counted in the manifest
  std::string_view manifest;  // its text, a view of the document
  std::string version;        // its key, decoded
};

// Every manifest read, or the first that does not read.
using VersionsRead = json::Result<void, ManifestFailure>;

// Reads every member of `versions` as a Version, in document order, and
// hands each to `visit(key, version)` (both valid during the call; the
// visitor may move the record away) until it returns false. Stops at the
// first manifest that does not read and gives it. Nothing when `versions` is
// absent or not an object.
[[nodiscard]] VersionsRead forEachVersion(json::ValidText document,
                                          const std::function<bool(std::string_view, Record&)>& visit);

// Every member of `versions` read as a Version, in document order; a key met
// again keeps its first position and takes the later manifest.
[[nodiscard]] VersionsRead readVersions(json::ValidText document, VersionMap& out);

// The version string under the first `latest` member of `dist-tags` whose
// value is a string.
[[nodiscard]] std::optional<std::string> latestTag(json::ValidText document);

// The first member of `versions` keyed by the latest tag that reads as a
// Version; unreadable ones are passed over.
[[nodiscard]] std::optional<Record> readLatestVersion(json::ValidText document);

}  // namespace packspan::package
