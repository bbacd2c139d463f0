// The reader of records by their schemas, for the record readers of
// records.h and for the readers of records with fields of their own rules
// (the meta info's `time` and `versions`).
//
// Over a json::Scanner every value is checked, the members passed over
// included; over a ValidScanner the values passed over are not checked
// again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/describe.h"
#include "json/scanner.h"
#include "json/validated.h"
#include "package/records.h"

namespace packspan::package {

template <class S>
class RecordReader {
 public:
  explicit RecordReader(S& s) : s_(s) {}

  // The value at the read position (whitespace first) as a record.
  [[nodiscard]] bool record(const RecordSchema& schema, Record& out);
  // The value at the read position as a value of `field`'s type.
  [[nodiscard]] bool field(const FieldShape& field, FieldValue& out);

  // The record algorithm, whitespace first:
  //   object form   members by key, in any order, others passed over; a
  //                 field met twice fails
  //   array form    element i is field i; exactly one element per field
  // `readField(i)` reads the value of field i at the read position. Any
  // other kind fails with "struct {name}".
  template <class ReadField>
  [[nodiscard]] bool fields(const RecordSchema& schema, ReadField&& readField) {
    if (!s_.skipWhitespaceExpectMore()) return false;
    switch (s_.peek()) {
      case '{': return objectForm(schema, readField);
      case '[': return arrayForm(schema, readField);
      default: return typeError(structExpectation(schema));
    }
  }

  // Passes over the value at the read position.
  [[nodiscard]] bool passValue() {
    if constexpr (std::is_same_v<S, json::ValidScanner>) {
      s_.passValue();
      return true;
    } else {
      return s_.skipValue();
    }
  }

  // Fails naming the kind of the value at the read position and what was
  // expected instead.
  [[nodiscard]] bool typeError(std::string_view expectation) {
    std::size_t begin = 0;
    if (!s_.skipValue(&begin)) return false;
    return s_.fail(json::invalidTypeError(s_.text().substr(begin, s_.pos() - begin), expectation, begin));
  }

  S& scanner() { return s_; }
  // Decoded member names; string values are decoded elsewhere.
  std::string& keyScratch() { return keyScratch_; }

 private:
  static std::string structExpectation(const RecordSchema& schema) { return "struct " + std::string(schema.name); }
  static std::string lengthExpectation(const RecordSchema& schema);
  static int fieldIndex(const RecordSchema& schema, std::string_view key);

  template <class ReadField>
  bool objectForm(const RecordSchema& schema, ReadField& readField) {
    static_assert(kMaxRecordFields <= 32, "the duplicate-field check keeps one bit per field");
    std::uint32_t met = 0;
    const json::Walk walk = s_.walkMembers(keyScratch_, [&](std::string_view key, std::size_t keyAt) {
      const int i = fieldIndex(schema, key);
      if (i < 0) return passValue() ? json::Walk::Next : json::Walk::Fail;
      const std::uint32_t bit = std::uint32_t{1} << i;
      if ((met & bit) != 0) {
        s_.fail(json::duplicateFieldError(schema.fields[i].key, keyAt));
        return json::Walk::Fail;
      }
      met |= bit;
      return readField(static_cast<std::size_t>(i)) ? json::Walk::Next : json::Walk::Fail;
    });
    return walk == json::Walk::Next;
  }

  template <class ReadField>
  bool arrayForm(const RecordSchema& schema, ReadField& readField) {
    bool empty = false;
    if (!s_.beginArray(empty)) return false;
    const std::size_t n = schema.fields.size();
    if (empty) return s_.fail(json::invalidLengthError(0, lengthExpectation(schema), s_.pos() - 1));
    for (std::size_t i = 0;; ++i) {
      if (!readField(i)) return false;
      bool more = false;
      if (!s_.nextElement(more)) return false;
      if (!more) {
        if (i + 1 < n) return s_.fail(json::invalidLengthError(i + 1, lengthExpectation(schema), s_.pos() - 1));
        return true;
      }
      if (i + 1 == n) {
        tooManyElements_ = true;
        return s_.fail(json::ErrorKind::ExpectedArrayCommaOrEnd, s_.pos());
      }
    }
  }

  bool string(std::string& out);
  bool u32(std::uint32_t& out);
  template <class Element, class ReadElement>
  bool list(std::vector<Element>& out, const ReadElement& readElement);
  bool stringList(std::vector<std::string>& out);
  bool recordList(const RecordSchema& schema, RecordList& out);
  bool stringMap(StringMap& out);
  bool repositoryRaw(FieldValue& out);

  S& s_;
  std::string scratch_;     // decoded string values
  std::string keyScratch_;  // decoded member names
  // Set where an array form failed at an element past its last field.
  bool tooManyElements_ = false;
};

extern template class RecordReader<json::Scanner>;
extern template class RecordReader<json::ValidScanner>;

}  // namespace packspan::package
