/*
 * Reads JSON values into records by constant tables that say which keys a record has and what type
 * each holds. The functions at the end wrap a scanner in a RecordReader, whose record() hands the
 * fields' values to field(); that picks a reader by the field's type and comes back to record()
 * for nested records, so the tables bound the depth. These methods share one scanner, move it
 * forward past what they read and return false at the first fault, with the error left in the
 * scanner for the caller to take.
 */
#include "package/records.h"

#include <charconv>

#include "json/describe.h"
#include "package/record_reader.h"

namespace packspan::package {

using json::ErrorKind;
using json::Scanner;

// The tables. Field order is declaration order: the order of the array form
// and of the properties of the converted object.
namespace tables {

using enum FieldType;

constexpr FieldShape kHumanFields[] = {
    {"name", "name", String},
    {"email", "email", String},
    {"url", "url", String},
};

constexpr FieldShape kRepositoryFields[] = {
    {"type", "type", String},
    {"url", "url", String},
};

constexpr FieldShape kProvenanceFields[] = {
    {"predicateType", "predicateType", String},
};

// Nested schemas are named by address, so a table may refer to one that is defined further down;
// the header's extern declaration is enough.
constexpr FieldShape kAttestationFields[] = {
    {"url", "url", String},
    {"provenance", "provenance", Record, &kProvenance},
};

constexpr FieldShape kSignatureFields[] = {
    {"sig", "sig", String},
    {"keyid", "keyid", String},
};

// The two U32 fields bound what is accepted: an unpackedSize of 5000000000 is past 4294967295 and
// fails the Dist, and with it the Version that holds it.
constexpr FieldShape kDistFields[] = {
    {"tarball", "tarball", String},
    {"shasum", "shasum", String},
    {"integrity", "integrity", String},
    {"fileCount", "fileCount", U32},
    {"unpackedSize", "unpackedSize", U32},
    {"signatures", "signatures", RecordList, &kSignature},
    {"attestations", "attestations", Record, &kAttestation},
};

// Two rows differ between key and property: `_npmUser` is matched in the document and becomes
// `npmUser`, while a member spelled `npmUser` there names no field and is skipped.
constexpr FieldShape kVersionFields[] = {
    {"name", "name", String},
    {"version", "version", String},
    {"maintainers", "maintainers", RecordList, &kHuman},
    {"dist", "dist", Record, &kDist},
    {"funding", "funding", StringList},
    {"scripts", "scripts", StringMap},
    {"_npmUser", "npmUser", Record, &kHuman},
    {"description", "description", String},
    {"_hasShrinkwrap", "hasShrinkwrap", Boolean},
    {"os", "os", StringList},
    {"cpu", "cpu", StringList},
    {"libc", "libc", StringList},
};

}  // namespace tables

// constinit makes the compiler build the schemas, key marks included, so code that runs during
// static initialization can already use them.
constinit const RecordSchema kHuman{"Human", tables::kHumanFields};
constinit const RecordSchema kRepository{"Repository", tables::kRepositoryFields};
constinit const RecordSchema kVersion{"Version", tables::kVersionFields};
constinit const RecordSchema kDist{"Dist", tables::kDistFields};
constinit const RecordSchema kSignature{"Signature", tables::kSignatureFields};
constinit const RecordSchema kAttestation{"Attestation", tables::kAttestationFields};
constinit const RecordSchema kProvenance{"Provenance", tables::kProvenanceFields};

// A row added to or taken from the Version table stops the build here until kMaxRecordFields is
// changed with it.
static_assert(std::size(tables::kVersionFields) == kMaxRecordFields);

namespace {

constexpr std::string_view kRepositoryRawMismatch = "data did not match any variant of untagged enum RepositoryRaw";

}  // namespace

template <class S>
std::string RecordReader<S>::lengthExpectation(const RecordSchema& schema) {
  const std::size_t n = schema.fields.size();
  return structExpectation(schema) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

// Most members of a manifest name no field: the first byte and the length
// turn nearly all of them away before any comparison of bytes.
template <class S>
int RecordReader<S>::fieldIndex(const RecordSchema& schema, std::string_view key) {
  // For a Version, "main" has the mark (4 * 31 + 109) & 63 = 41, which no field has, so -1 comes
  // back with no bytes compared; "name" has 42, held by one field, and a single comparison settles
  // it.
  return schema.fieldNamed(key);
}

template <class S>
bool RecordReader<S>::record(const RecordSchema& schema, package::Record& out) {
  out.schema = &schema;
  // Clearing before resizing matters when `out` is reused: resize alone would keep old values, and
  // a field the input lacks must end up holding nothing, just as one given as `null` does.
  out.fields.clear();
  out.fields.resize(schema.fields.size());
  return fields(schema, [&](std::size_t i) { return field(schema.fields[i], out.fields[i]); });
}

template <class S>
bool RecordReader<S>::field(const FieldShape& fieldShape, FieldValue& out) {
  using enum FieldType;
  if (!s_.skipWhitespaceExpectMore()) return false;
  const char c = s_.peek();
  if (c == 'n') {  // null: the field holds nothing
    out = std::monostate{};
    return s_.skipValue();
  }
  // The value is read in place; after a failure the record is dropped.
  switch (fieldShape.type) {
    case String: return string(out.emplace<std::string>());
    case U32: return u32(out.emplace<std::uint32_t>());
    case Boolean:
      // The first byte is enough to tell the value; skipValue() then moves past the rest of the
      // word.
      if (c != 't' && c != 'f') return typeError("a boolean");
      out = c == 't';
      return s_.skipValue();
    case StringList: return stringList(out.emplace<std::vector<std::string>>());
    case StringMap: return stringMap(out.emplace<package::StringMap>());
    case Record:
      // The nested record is owned by the variant before it is read, so a failure halfway leaks
      // nothing.
      return record(*fieldShape.record,
                    *out.emplace<std::unique_ptr<package::Record>>(std::make_unique<package::Record>()));
    case RecordList: return recordList(*fieldShape.record, out.emplace<package::RecordList>());
    case RepositoryRaw: return repositoryRaw(out);
    // Such a field has no general reading, so reaching this point ends in the error below; the
    // reader of its record must handle it before calling field().
    case OwnRule: break;
  }
  return typeError("a known field type");
}

template <class S>
bool RecordReader<S>::string(std::string& out) {
  if (s_.peek() != '"') return typeError("a string");
  std::string_view text;
  if (!s_.readString(text, scratch_)) return false;
  // Copies the characters, because `text` may be a view of scratch_, which the next string read
  // can overwrite.
  out.assign(text);
  return true;
}

template <class S>
bool RecordReader<S>::u32(std::uint32_t& out) {
  if (json::kindOfByte(static_cast<unsigned char>(s_.peek())) != json::ValueKind::Number) return typeError("u32");
  std::size_t begin = 0;
  if (!s_.skipValue(&begin)) return false;
  const std::string_view raw = s_.text().substr(begin, s_.pos() - begin);
  // The spelling decides, not the value: `1.0` and `1e3` are whole numbers but fail as the wrong
  // type, whereas `-5` below is the right type with a value out of range.
  if (raw.find_first_of(".eE") != std::string_view::npos) return s_.fail(json::invalidTypeError(raw, "u32", begin));
  if (raw[0] == '-') {
    if (raw.find_first_not_of('0', 1) != std::string_view::npos) {
      return s_.fail(json::invalidValueError(raw, "u32", begin));
    }
    out = 0;  // -0
    return true;
  }
  // from_chars reports overflow through `ec`, so 4294967295 is read and 4294967296 fails; the
  // check of `ptr` demands that every character was used.
  const auto parsed = std::from_chars(raw.data(), raw.data() + raw.size(), out);
  if (parsed.ec != std::errc() || parsed.ptr != raw.data() + raw.size()) {
    return s_.fail(json::invalidValueError(raw, "u32", begin));
  }
  return true;
}

template <class S>
template <class Element, class ReadElement>
bool RecordReader<S>::list(std::vector<Element>& out, const ReadElement& readElement) {
  if (s_.peek() != '[') return typeError("a sequence");
  bool empty = false;
  if (!s_.beginArray(empty)) return false;
  for (bool more = !empty; more;) {
    // The element is added first and read in place, so after a failure the list ends with a partly
    // read one.
    if (!readElement(out.emplace_back())) return false;
    if (!s_.nextElement(more)) return false;
  }
  return true;
}

template <class S>
bool RecordReader<S>::stringList(std::vector<std::string>& out) {
  // Elements go straight to string(), not through field(), so `null` is no empty element here:
  // `["a",null]` fails the whole list.
  return list(out, [this](std::string& element) { return s_.skipWhitespaceExpectMore() && string(element); });
}

template <class S>
bool RecordReader<S>::recordList(const RecordSchema& schema, package::RecordList& out) {
  return list(out, [&](package::Record& element) { return record(schema, element); });
}

template <class S>
bool RecordReader<S>::stringMap(package::StringMap& out) {
  if (s_.peek() != '{') return typeError("a map");
  // `key` may live in keyScratch_, which string() leaves alone.
  const json::Walk walk = s_.walkMembers(keyScratch_, [&](std::string_view key, std::size_t) {
    std::string value;
    // One value that is not a string, `null` included, fails the whole map; nothing is dropped
    // quietly.
    if (!s_.skipWhitespaceExpectMore() || !string(value)) return json::Walk::Fail;
    out.insert(key, std::move(value));
    return json::Walk::Next;
  });
  return walk == json::Walk::Next;
}

// A string, else a Repository; any other value, or one that does not read
// as a Repository, fails without the reason.
template <class S>
bool RecordReader<S>::repositoryRaw(FieldValue& out) {
  const std::size_t begin = s_.pos();
  const char c = s_.peek();
  if (c == '"') return string(out.emplace<std::string>());
  if (c == '{' || c == '[') {
    auto repository = std::make_unique<package::Record>();
    // The flag may still be set from an earlier record, so it is cleared to make the test below
    // speak of this attempt only.
    tooManyElements_ = false;
    if (record(kRepository, *repository)) {
      out = std::move(repository);
      return true;
    }
    // A syntax fault stays what it is; an array of too many elements is
    // well-formed text that is no Repository, like one of too few.
    if (s_.error().kind != ErrorKind::Custom && !tooManyElements_) return false;
  } else if (!s_.skipValue()) {
    return false;
  }
  // The offset is where the value starts, not the place inside it where reading as a Repository
  // stopped.
  return s_.fail(json::JsonError::custom(std::string(kRepositoryRawMismatch), begin));
}

// The member templates are defined in this source file, so other files can link only against these
// two instantiations. They must stay below the definitions, since a member defined later would not
// be instantiated by them.
template class RecordReader<json::Scanner>;
template class RecordReader<json::ValidScanner>;

namespace {

// What remains after a record read from a whole text: whitespace only.
template <class S>
json::Status wholeRecord(S& s, const RecordSchema& schema, Record& out) {
  if (!RecordReader<S>(s).record(schema, out)) return s.takeError();
  s.skipWhitespace();
  // For `{} x` the record itself reads, and the error then points at offset 3, the `x`.
  if (!s.atEnd()) return json::JsonError::at(ErrorKind::TrailingCharacters, s.pos());
  return {};
}

}  // namespace

bool readRecord(Scanner& s, const RecordSchema& schema, Record& out) {
  // Text after the value is not looked at, so the caller can go on from there within a larger
  // document; the overloads that take a whole text check it through wholeRecord().
  return RecordReader<Scanner>(s).record(schema, out);
}

bool readRecord(json::ValidScanner& s, const RecordSchema& schema, Record& out) {
  return RecordReader<json::ValidScanner>(s).record(schema, out);
}

bool readField(Scanner& s, const FieldShape& field, FieldValue& out) {
  return RecordReader<Scanner>(s).field(field, out);
}

json::Status readRecord(std::string_view raw, const RecordSchema& schema, Record& out) {
  Scanner s(raw);
  return wholeRecord(s, schema, out);
}

json::Status readRecord(json::ValidText raw, const RecordSchema& schema, Record& out) {
  json::ValidScanner s(raw);
  return wholeRecord(s, schema, out);
}

}  // namespace packspan::package
