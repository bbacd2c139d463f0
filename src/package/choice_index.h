// What choosing a manifest from a package document needs, found in one
// validating forward pass over the caller's bytes: where the top-level
// members that a choice reads lie, every member of `versions` with the
// spans of its key and value (and, when asked, of that manifest's own
// `deprecated` and `engines`), and, when asked, every member of `time`.
// Offsets count from the first byte of the input; nothing is copied or
// decoded.
//
// Reading the members of every manifest costs about as much again as
// passing over them, and a choice looks at few: so a caller may leave the
// facts out of the pass and read them later, manifest by manifest, with
// readManifestFacts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "json/error.h"

namespace packspan::package {

inline constexpr std::uint32_t kNoSpan = 0xFFFFFFFFu;

// Bytes [start, end) of the input; both kNoSpan when there is none.
struct Span {
  std::uint32_t start = kNoSpan;
  std::uint32_t end = kNoSpan;
  bool present() const { return start != kNoSpan; }
  friend bool operator==(const Span&, const Span&) = default;
};

// The top-level members that a choice reads, in the order of
// ChoiceIndex::fields.
enum class ChoiceField : std::uint8_t { Name, DistTags, Versions, Time, StagedVersions, PolicyRestrictions };
inline constexpr std::size_t kChoiceFields = 6;
// Their names as the document writes them, decoded.
inline constexpr std::string_view kChoiceFieldNames[kChoiceFields] = {
    "name", "dist-tags", "versions", "time", "stagedVersions", "policyRestrictions",
};

// A member of an object: its name's raw text between the quotes (escapes
// as written) and its value.
struct MemberSpan {
  Span key;
  Span value;
  friend bool operator==(const MemberSpan&, const MemberSpan&) = default;
};

// In a manifest that is an object, the last own member named `deprecated`
// and the last named `engines` (names compared decoded).
struct ManifestFacts {
  Span deprecated;
  Span engines;
  friend bool operator==(const ManifestFacts&, const ManifestFacts&) = default;
};

// A member of `versions`, with its manifest's facts when they were asked
// for (else none).
struct VersionSpan {
  MemberSpan member;
  ManifestFacts facts;
  friend bool operator==(const VersionSpan&, const VersionSpan&) = default;
};

struct ChoiceIndex {
  Span document;  // the top-level value, whitespace around it excluded
  // The value of the last top-level member of each name (as JSON.parse
  // keeps it), when the document is an object that has one.
  Span fields[kChoiceFields];
  // When that `versions` is an object: each of its members in text order,
  // repeated names included (the last of a name is the one that counts).
  std::vector<VersionSpan> versions;
  // The same for the last `time`, when asked for and an object.
  std::vector<MemberSpan> times;
  // Whether the keys of each list are all different as written, none with
  // an escape: then every key is its raw text and no member replaces
  // another, which spares a reader the decoding and the search for repeats.
  bool plainVersionKeys = true;
  bool plainTimeKeys = true;

  Span field(ChoiceField f) const { return fields[static_cast<std::size_t>(f)]; }
};

struct ChoiceRequest {
  bool facts = false;  // each manifest's facts
  bool times = false;  // the members of `time`
};

// Reads `input`, which must hold exactly one JSON value with only
// whitespace around it, valid UTF-8 throughout and below 4 GiB, as
// validateDocument checks it; a text that is not is refused with the error
// that validateDocument gives.
[[nodiscard]] json::Result<ChoiceIndex> indexForChoice(std::string_view input, ChoiceRequest request);

// The facts of the manifest `manifest` of `text` (a member value that
// indexForChoice gave), read again with its syntax checked; offsets count
// from the start of `text`. Nothing when the span does not lie in `text`
// or the bytes there no longer hold one well-formed value: the caller's
// memory may have been rewritten since.
[[nodiscard]] std::optional<ManifestFacts> readManifestFacts(std::string_view text, Span manifest);

}  // namespace packspan::package
