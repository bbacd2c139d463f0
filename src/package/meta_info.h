// The one-call summary of a package document, and whether it is unpublished.
//
// Both read a ValidText (a Package's text): the values they pass over are
// known to be well-formed and are not checked again.
//
// readMetaInfo is strict: it reads the whole document in one forward pass and
// fails on the first field of the wrong kind. The version manifests and every
// member it does not keep are passed over, never decoded. isUnpublished is
// lenient and reads only `time`.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"
#include "json/valid_text.h"
#include "package/records.h"

namespace packspan::package {

// A string map whose keys and values are views (see MetaInfoRaw).
using TextMap = OrderedMap<std::string_view, std::string_view>;

// What `time` tells: its string-valued members, and whether it has a member
// named `unpublished` (whatever that member holds; it is never an entry).
struct TimeSummary {
  std::optional<TextMap> entries;  // nothing when no member is a string
  bool unpublished = false;
};

// The document read as the record "MetaInfoRaw", fields in this order (the
// order of the array form). The first six are read as the record reader
// reads their types (absent or `null`: std::monostate); `time` and
// `versions` by rules of their own.
//
// Their texts, thousands in a large document, are views: of the document's
// bytes where the string has no escape, else of its decoded content in
// `decoded`. So the record lives as long as the document text, and a move
// keeps the views valid (the record cannot be copied).
struct MetaInfoRaw {
  FieldValue name;                            // a std::string
  FieldValue description;                     // a std::string
  FieldValue readme;                          // a std::string
  FieldValue repository;                      // a std::string or a Repository record
  FieldValue maintainers;                     // a RecordList of Human; one that does not read fails the whole read
  FieldValue distTags;                        // `dist-tags`, a StringMap: every value must be a string
  TimeSummary time;                           // `time`: must be an object when present
  std::vector<std::string_view> versionKeys;  // the keys of `versions`, in document order, repeats kept
  std::deque<std::string> decoded;            // the content of the strings above that have escapes
};

// The fields of MetaInfoRaw as a record table, in its order (the order of
// the array form); `dist-tags` shows as `distTags`, `versions` as
// `versionKeys`. `time` and `versions` are read by rules of their own.
enum MetaInfoField : std::uint32_t {
  kMetaName,
  kMetaDescription,
  kMetaReadme,
  kMetaRepository,
  kMetaMaintainers,
  kMetaDistTags,
  kMetaTime,
  kMetaVersions,
};
extern const RecordSchema kMetaInfo;

// Reads `document` as a MetaInfoRaw, in either form of a record (records.h):
//   object form   {"name":"a","time":{...},"versions":{...}}
//   array form    [name, description, readme, repository, maintainers,
//                  dist-tags, time, versions]
// Offsets of the error count from the first byte of `document`, which `out`
// views.
[[nodiscard]] json::Status readMetaInfo(json::ValidText document, MetaInfoRaw& out);

// Whether `time` has a member named exactly `unpublished` whose value is a
// string or an object (the first such member decides; one holding anything
// else does not count). False when `time` is absent or not an object.
[[nodiscard]] bool isUnpublished(json::ValidText document);

}  // namespace packspan::package
