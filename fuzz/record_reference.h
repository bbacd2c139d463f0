// The record reading of package documents done again for the fuzz targets
// to compare with: the rules of the record tables (records.h), applied over
// the reference reader's values, and one text form for both readings.
//
// The rules: null holds nothing; object form by key, unknown keys skipped,
// a field met twice failing; array form with exactly one element per field;
// u32 an integer from 0 to 4294967295 (`-0` is 0); a string map's later
// duplicate replacing the value in its first place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "package/records.h"

namespace packspan::fuzz::records {

// The text form: `~` for nothing, `s"..."` for a string, `u7`, `b1`,
// `[...]` for lists, `{k:v,...}` for maps, `r{...}` for records; nullopt
// for a value that does not read.
using Rendering = std::optional<std::string>;

std::string renderValue(const package::FieldValue& value);
// `tag` and then `body`: a string, a number or a record of the text form.
std::string tagged(char tag, std::string_view body);
std::string renderRecord(const package::Record& record);
std::string renderMap(const package::StringMap& map);

// The reference reading, over a text that the reference reader accepted.
class Reference {
 public:
  explicit Reference(std::string_view text) : text_(text) {}

  // The value at `pos` read as `schema`, or as the type of `fieldShape`.
  Rendering record(std::size_t pos, const package::RecordSchema& schema);
  Rendering field(std::size_t pos, const package::FieldShape& fieldShape);

  // The decoded content of the string at `pos`.
  std::string content(std::size_t pos);

  // The string-valued members of the object at `pos`, as a StringMap builds
  // them; strict: a member of any other kind fails.
  std::optional<package::StringMap> stringMap(std::size_t pos, bool strict);

  // Where the value of the first top-level member named `key` starts.
  std::optional<std::size_t> top(std::string_view key);

 private:
  Rendering u32(std::size_t pos);

  std::string_view text_;
};

}  // namespace packspan::fuzz::records
