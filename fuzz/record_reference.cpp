/*
 * Turns two readings of the same document into one text form, so that they can be compared as
 * plain strings. The render functions walk a record that is already built; Reference reads the
 * JSON text again, with record and field calling each other for nested records. A value that does
 * not read gives nullopt, which each caller passes up, so one bad field fails the whole outer
 * record. Positions are used without bounds checks, so the text must be one that the reference
 * reader accepted.
 */
#include "record_reference.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "check.h"
#include "reference.h"

namespace packspan::fuzz::records {

namespace ref = packspan::fuzz::reference;
using package::FieldType;

std::string tagged(char tag, std::string_view body) {
  std::string out(1, tag);
  out += body;
  return out;
}

// The result carries no `r`: callers add it. Each field ends in `;`, so two fields holding nothing
// and 7 give `{~;u7;}`.
std::string renderRecord(const package::Record& record) {
  std::string out = "{";
  for (const package::FieldValue& field : record.fields) out += renderValue(field) + ";";
  return out + "}";
}

std::string renderMap(const package::StringMap& map) {
  std::string out = "{";
  for (const auto& [key, value] : map.entries()) out += ref::quote(key) + ":" + ref::quote(value) + ",";
  return out + "}";
}

std::string renderValue(const package::FieldValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "~";
        } else if constexpr (std::is_same_v<T, std::string>) {
          // Aborts the run when the string is not UTF-8, whatever the other reading says.
          FUZZ_CHECK(ref::isUtf8(v));
          return tagged('s', ref::quote(v));
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
          return tagged('u', std::to_string(v));
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "b1" : "b0";
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          std::string out = "[";
          for (const std::string& s : v) out += ref::quote(s) + ",";
          return out + "]";
        } else if constexpr (std::is_same_v<T, package::StringMap>) {
          return renderMap(v);
        } else if constexpr (std::is_same_v<T, std::unique_ptr<package::Record>>) {
          return tagged('r', renderRecord(*v));
        } else {
          std::string out = "[";
          for (const package::Record& r : v) out += tagged('r', renderRecord(r)) + ",";
          return out + "]";
        }
      },
      value);
}

Rendering Reference::record(std::size_t pos, const package::RecordSchema& schema) {
  const std::size_t n = schema.fields.size();
  // A field that is never met keeps `~`, so a missing key and an explicit null render alike.
  std::vector<std::string> fields(n, "~");
  const std::vector<ref::Child> children = ref::children(text_, pos);
  if (text_[pos] == '{') {
    std::vector<bool> met(n, false);
    for (const ref::Child& member : children) {
      std::size_t i = 0;
      while (i < n && schema.fields[i].key != member.name) ++i;
      if (i == n) continue;
      // Needs `met`, since a null leaves `~` in `fields` and would hide a first meeting. Unknown
      // keys were passed over above, so they may repeat.
      if (met[i]) return std::nullopt;
      met[i] = true;
      Rendering value = field(member.begin, schema.fields[i]);
      if (!value) return std::nullopt;
      fields[i] = *value;
    }
  } else if (text_[pos] == '[') {
    if (children.size() != n) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
      Rendering value = field(children[i].begin, schema.fields[i]);
      if (!value) return std::nullopt;
      fields[i] = *value;
    }
  } else {
    return std::nullopt;
  }
  std::string out = "{";
  for (const std::string& f : fields) out += f + ";";
  return out + "}";
}

Rendering Reference::field(std::size_t pos, const package::FieldShape& fieldShape) {
  const char c = text_[pos];
  // Comes before the switch, so null reads as nothing for every type. In accepted text only null
  // starts with `n`.
  if (c == 'n') return "~";
  switch (fieldShape.type) {
    case FieldType::String:
      if (c != '"') return std::nullopt;
      return tagged('s', ref::quote(content(pos)));
    case FieldType::U32: return u32(pos);
    case FieldType::Boolean:
      if (c != 't' && c != 'f') return std::nullopt;
      return c == 't' ? "b1" : "b0";
    case FieldType::StringList: {
      if (c != '[') return std::nullopt;
      std::string out = "[";
      for (const ref::Child& element : ref::children(text_, pos)) {
        // A null element fails here, although a null in place of the whole list gives `~`.
        if (text_[element.begin] != '"') return std::nullopt;
        out += ref::quote(content(element.begin)) + ",";
      }
      return out + "]";
    }
    case FieldType::StringMap: {
      if (c != '{') return std::nullopt;
      std::optional<package::StringMap> map = stringMap(pos, /*strict=*/true);
      if (!map) return std::nullopt;
      return renderMap(*map);
    }
    case FieldType::Record: {
      Rendering r = record(pos, *fieldShape.record);
      if (!r) return std::nullopt;
      return "r" + *r;
    }
    case FieldType::RecordList: {
      if (c != '[') return std::nullopt;
      std::string out = "[";
      for (const ref::Child& element : ref::children(text_, pos)) {
        // Elements go to record, not field, so a null among them fails instead of giving `~`.
        Rendering r = record(element.begin, *fieldShape.record);
        if (!r) return std::nullopt;
        out += "r" + *r + ",";
      }
      return out + "]";
    }
    case FieldType::RepositoryRaw: {
      if (c == '"') return tagged('s', ref::quote(content(pos)));
      if (c != '{' && c != '[') return std::nullopt;
      Rendering r = record(pos, package::kRepository);
      if (!r) return std::nullopt;
      return "r" + *r;
    }
    case FieldType::OwnRule: break;  // read by its record's own reader, never as a field
  }
  return std::nullopt;
}

std::string Reference::content(std::size_t pos) {
  // `end` is one past the closing quote. For `"ab"` at 5 it is 9, so the body starts at 6 and has
  // 9 - 5 - 2 = 2 bytes.
  const std::size_t end = ref::valueEnd(text_, pos).end;
  return ref::decodeString(text_.substr(pos + 1, end - pos - 2));
}

std::optional<package::StringMap> Reference::stringMap(std::size_t pos, bool strict) {
  package::StringMap map;
  for (const ref::Child& member : ref::children(text_, pos)) {
    if (text_[member.begin] == '"') {
      map.insert(member.name, content(member.begin));
    } else if (strict) {
      // Null counts as another kind too, so a strict map with a null member fails; otherwise such
      // members are left out.
      return std::nullopt;
    }
  }
  return map;
}

std::optional<std::size_t> Reference::top(std::string_view key) {
  // Looks at the very first byte, so a text with whitespace before its object gives nullopt.
  if (text_[0] != '{') return std::nullopt;
  for (const ref::Child& member : ref::children(text_, 0)) {
    if (member.name == key) return member.begin;
  }
  return std::nullopt;
}

Rendering Reference::u32(std::size_t pos) {
  const std::size_t end = ref::valueEnd(text_, pos).end;
  const std::string_view number = text_.substr(pos, end - pos);
  // Turns away strings, literals and containers as well as fractions and exponents: `1.0` and
  // `1e3` fail even though their values are whole.
  if (number.find_first_not_of("-0123456789") != std::string_view::npos) return std::nullopt;
  if (number[0] == '-') {
    if (number != "-0") return std::nullopt;
    return "u0";
  }
  // 4294967295 has 10 digits and JSON allows no leading zeros, so anything longer is too large.
  // Ten digits reach at most 9999999999, which the 64-bit sum holds, so the range test below sees
  // the true value and rejects 4294967296.
  if (number.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : number) value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return tagged('u', std::to_string(value));
}

}  // namespace packspan::fuzz::records
