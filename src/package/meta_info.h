// The one-call summary of a package document, and whether it is unpublished.
//
// Both read a document text that validateDocument accepted (a Package's
// text): the values they pass over are known to be well-formed and are not
// checked again. On other text their answers are unspecified, but nothing
// outside the text is read.
//
// readMetaInfo is strict: it reads the whole document in one forward pass and
// fails on the first field of the wrong kind. The version manifests and every
// member it does not keep are passed over, never decoded. isUnpublished is
// lenient and reads only `time`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"
#include "package/records.h"

namespace packspan::package {

// What `time` tells: its string-valued members, and whether it has a member
// named `unpublished` (whatever that member holds; it is never an entry).
struct TimeSummary {
  std::optional<StringMap> entries;  // nothing when no member is a string
  bool unpublished = false;
};

// The document as one record, fields in this order (the order of the array
// form). A field that is absent or `null` holds nothing (std::monostate);
// the first six hold what the record reader reads for their kind.
struct MetaInfoRaw {
  FieldValue name;                       // a std::string
  FieldValue description;                // a std::string
  FieldValue readme;                     // a std::string
  FieldValue repository;                 // a std::string or a Repository record
  FieldValue maintainers;                // a RecordList of Human; one that does not read fails the whole read
  FieldValue distTags;                   // `dist-tags`, a StringMap: every value must be a string
  TimeSummary time;                      // `time`: must be an object when present
  std::vector<std::string> versionKeys;  // the keys of `versions`, in document order, repeats kept
};

// Reads `document` (the whole text: one value, whitespace around it allowed)
// as a MetaInfoRaw:
//   object form   {"name":"a","time":{...},"versions":{...}}  members by key,
//                                                             others skipped,
//                                                             a field met twice fails
//   array form    [name, description, readme, repository, maintainers,
//                  dist-tags, time, versions]                exactly eight elements
// Any other top-level kind fails. Offsets of the error count from the first
// byte of `document`.
std::optional<json::JsonError> readMetaInfo(std::string_view document, MetaInfoRaw& out);

// Whether `time` has a member named exactly `unpublished` whose value is a
// string or an object (the first such member decides; one holding anything
// else does not count). False when `time` is absent or not an object.
bool isUnpublished(std::string_view document);

}  // namespace packspan::package
