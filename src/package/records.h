// The records read from package documents, and the one reader that reads
// them all.
//
// A record is described by a table of fields (JSON key, JavaScript property,
// type, nested table); `readRecord` reads any record by its table:
//
//   object form   {"name":"a","email":null}   members by key, others skipped,
//                                             a field met twice fails
//   array form    ["a",null,"u"]              elements by position, exactly as
//                                             many as the record has fields
//
// Any other value fails: "invalid type: ..., expected struct {name}". A
// `null` value leaves its field holding nothing (and still counts as met).
// Nesting follows the tables (Version > Dist > Attestation > Provenance), so
// the input cannot make the reader descend deeper; values it does not keep
// are skipped iteratively.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/error.h"
#include "json/scanner.h"
#include "json/valid_text.h"
#include "package/ordered_map.h"

namespace packspan::package {

enum class FieldType : std::uint8_t {
  String,         // a JSON string, decoded
  U32,            // an integer from 0 to 4294967295
  Boolean,        // true or false
  StringList,     // an array of strings
  StringMap,      // an object whose values are strings
  Record,         // a nested record (FieldShape::record)
  RecordList,     // an array of nested records
  RepositoryRaw,  // a string, or a Repository record
  OwnRule,        // read by the reader of its record by a rule of its own
};

struct RecordSchema;

struct FieldShape {
  std::string_view key;       // as the document writes it: `_npmUser`
  std::string_view property;  // as JavaScript sees it: `npmUser`
  FieldType type = FieldType::String;
  const RecordSchema* record = nullptr;  // Record and RecordList
};

struct RecordSchema {
  constexpr RecordSchema(std::string_view recordName, std::span<const FieldShape> recordFields)
      : name(recordName), fields(recordFields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::string_view key = fields[i].key;
      if (key.empty()) continue;
      const unsigned mark = markOf(key.size(), key[0]);
      keyMarks |= std::uint64_t{1} << mark;
      fieldByMark[mark] = fieldByMark[mark] == 0 ? static_cast<std::int8_t>(i + 1) : kSeveralFields;
    }
  }

  std::string_view name;  // "Version": expected "struct Version", "struct Version with 12 elements"
  std::span<const FieldShape> fields;
  // One bit for each field's key, chosen by its length and first byte: most
  // member names of a manifest are turned away by the bit alone.
  std::uint64_t keyMarks = 0;

  static constexpr unsigned markOf(std::size_t size, char first) {
    return static_cast<unsigned>((size * 31 + static_cast<unsigned char>(first)) & 63);
  }
  // Whether `key` may name a field.
  constexpr bool mayName(std::string_view key) const {
    return !key.empty() && ((keyMarks >> markOf(key.size(), key[0])) & 1) != 0;
  }
  // The index of the field that `key` names, or -1: one comparison of bytes
  // where a single field has the key's mark.
  int fieldNamed(std::string_view key) const {
    if (key.empty()) return -1;
    const std::int8_t at = fieldByMark[markOf(key.size(), key[0])];
    if (at == 0) return -1;
    if (at > 0) return sameName(fields[static_cast<std::size_t>(at - 1)].key, key) ? at - 1 : -1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key == key) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  // a == b, names of 4 to 16 bytes compared by two overlapping words each,
  // not by a call.
  static bool sameName(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n < 4 || n > 16) return a == b;
    if (n < 8) return word<std::uint32_t>(a, b, n);
    return word<std::uint64_t>(a, b, n);
  }
  template <class Word>
  static bool word(std::string_view a, std::string_view b, std::size_t n) {
    Word a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), sizeof(Word));
    std::memcpy(&a1, a.data() + n - sizeof(Word), sizeof(Word));
    std::memcpy(&b0, b.data(), sizeof(Word));
    std::memcpy(&b1, b.data() + n - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }

  // By mark: 0 for no field, 1 + the index of the one field that has it,
  // or kSeveralFields.
  static constexpr std::int8_t kSeveralFields = -1;
  std::array<std::int8_t, 64> fieldByMark{};
};

// No record has more fields (Version has twelve).
inline constexpr std::size_t kMaxRecordFields = 12;

// The records of package documents and their version manifests.
extern const RecordSchema kHuman;        // name, email, url
extern const RecordSchema kRepository;   // type, url
extern const RecordSchema kVersion;      // one version manifest, twelve fields
extern const RecordSchema kDist;         // the manifest's tarball description
extern const RecordSchema kSignature;    // sig, keyid
extern const RecordSchema kAttestation;  // url, provenance
extern const RecordSchema kProvenance;   // predicateType

using StringMap = OrderedMap<std::string>;

struct Record;
using RecordList = std::vector<Record>;

// What a field holds: nothing, or the alternative of its type. A
// RepositoryRaw field holds a std::string or a Repository record.
using FieldValue = std::variant<std::monostate, std::string, std::uint32_t, bool, std::vector<std::string>, StringMap,
                                std::unique_ptr<Record>, RecordList>;

struct Record {
  const RecordSchema* schema = nullptr;
  std::vector<FieldValue> fields;  // one per field of the schema, in its order
};

// Reads the value at the scanner's position (whitespace first) as a record;
// on failure the scanner holds the error. Over a ValidScanner the members
// that name no field are passed over unchecked.
[[nodiscard]] bool readRecord(json::Scanner& s, const RecordSchema& schema, Record& out);
[[nodiscard]] bool readRecord(json::ValidScanner& s, const RecordSchema& schema, Record& out);

// Reads `raw`, one complete value by itself, as a record. Offsets of the
// error count from the first byte of `raw`.
[[nodiscard]] json::Status readRecord(std::string_view raw, const RecordSchema& schema, Record& out);
[[nodiscard]] json::Status readRecord(json::ValidText raw, const RecordSchema& schema, Record& out);

// Reads the value at the scanner's position as a value of `field`'s type;
// `null` gives nothing. For the fields of records read by other rules. After
// a failure `out` holds an unspecified value.
[[nodiscard]] bool readField(json::Scanner& s, const FieldShape& field, FieldValue& out);

}  // namespace packspan::package
