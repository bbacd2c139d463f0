// The records of a package document written as compact JSON text, for a
// JavaScript engine's JSON.parse to build the values from: the text holds
// exactly what converting the records (records.h, fields.h, meta_info.h)
// gives, property for property and in the same order, so parsing it builds
// equal values.
//
//   document  {"versions":{"1.0.0":{"version":"1.0.0","main":"i.js","name":"a"}}}
//   text      {"1.0.0":{"name":"a","version":"1.0.0"}}
//
// Strings are copied as the document writes them, escapes and all, since
// the document is valid JSON and JSON.parse decodes them as the readers do;
// the one difference, an unpaired surrogate escape (U+FFFD for the readers,
// a lone surrogate for JSON.parse), is written decoded. Fields are written in
// declaration order whatever the document's order; a record's members with
// a repeated key, in a map or among the version keys, are written as they
// come, since JSON.parse keeps a key's first position and its last value as
// the readers' maps do.
//
// The writers read a ValidText and accept exactly what the readers accept.
// Where a reader fails they give false and leave unspecified text appended
// to `out`: the caller asks the reader for its error. Nesting follows the
// tables, as in the readers, never the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "json/valid_text.h"
#include "package/diff.h"
#include "package/records.h"

namespace packspan::package {

// The text being written: a block of the C heap that grows in place where
// it can, and may be handed over whole (release()) to an owner that frees
// it with std::free. Allocation failure ends the process.
class TextOut {
 public:
  TextOut() = default;
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  ~TextOut() { std::free(data_); }

  // Starts from `block`, `capacity` bytes of the C heap, which it then owns
  // and frees (it held none before).
  void adopt(char* block, std::size_t capacity) {
    std::free(data_);
    data_ = block;
    size_ = 0;
    capacity_ = block != nullptr ? capacity : 0;
  }
  // The block whatever it holds, and its capacity; the writer is empty after.
  char* releaseBlock(std::size_t& capacity) {
    capacity = capacity_;
    return release();
  }

  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }
  bool empty() const { return size_ == 0; }
  char back() const { return data_[size_ - 1]; }

  // Room for `n` bytes in all, so that writing up to there moves nothing.
  void reserve(std::size_t n) {
    if (n > capacity_) regrow(n);
  }
  void push(char c) {
    if (size_ == capacity_) regrow(size_ + 1);
    data_[size_++] = c;
  }
  void append(std::string_view s) {
    if (capacity_ - size_ < s.size()) regrow(size_ + s.size());
    copy(data_ + size_, s.data(), s.size());
    size_ += s.size();
  }
  // `"name":`, after a comma when `comma`: a member's name, which JSON
  // needs no escapes in.
  void appendName(bool comma, std::string_view name) {
    const std::size_t n = name.size() + 4;
    if (capacity_ - size_ < n) regrow(size_ + n);
    char* to = data_ + size_;
    if (comma) *to++ = ',';
    *to++ = '"';
    copy(to, name.data(), name.size());
    to += name.size();
    *to++ = '"';
    *to++ = ':';
    size_ = static_cast<std::size_t>(to - data_);
  }
  TextOut& operator+=(char c) {
    push(c);
    return *this;
  }
  TextOut& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  // Drops what was written from `n` on.
  void truncate(std::size_t n) {
    if (n < size_) size_ = n;
  }
  void clear() { size_ = 0; }
  // Gives back the room past size().
  void shrinkToFit();
  // The block, whose first size() bytes are the text; the writer is empty
  // after. nullptr when nothing was ever written.
  char* release() {
    char* data = data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return data;
  }

 private:
  void regrow(std::size_t atLeast);

  // n bytes, sizeof(Word) to twice that, by a word at each end.
  template <class Word>
  static void copyWords(char* to, const char* from, std::size_t n) {
    Word head;
    Word tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
  }
  // memcpy, with the short pieces that most are (names, numbers, versions)
  // copied inline by two overlapping words.
  static void copy(char* to, const char* from, std::size_t n) {
    if (n > 16) {
      std::memcpy(to, from, n);
    } else if (n >= 8) {
      copyWords<std::uint64_t>(to, from, n);
    } else if (n >= 4) {
      copyWords<std::uint32_t>(to, from, n);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// `raw`, one whole value, as the record of `schema`.
[[nodiscard]] bool writeRecordText(json::ValidText raw, const RecordSchema& schema, TextOut& out);

// The document's `versions` as an object of Version records: `{}` when it is
// absent or not an object; false at the first manifest that does not read.
[[nodiscard]] bool writeVersionsText(json::ValidText document, TextOut& out);

// The first member of `versions` keyed by the latest tag that reads as a
// Version; false when there is none (readLatestVersion's nothing).
[[nodiscard]] bool writeLatestVersionText(json::ValidText document, TextOut& out);

// A string map getter's object, from a member's raw value that is not
// `null`: its string-valued members, `{}` for any kind but an object.
void writeStringMapText(json::ValidText raw, TextOut& out);

// The maintainers getter's array, from a raw value that is not `null`: the
// elements that read as Human, `[]` for any kind but an array.
void writeMaintainersText(json::ValidText raw, TextOut& out);

// getMetaInfo()'s object for a document whose top-level value is an
// object; false for any other, and where readMetaInfo fails. A string
// `readme`, often the largest member, is left to the caller, who makes the
// string itself (JSON.parse reads a long string slower than the runtime
// copies one): the text holds `"readme":0` in its place, and `readme` views
// the string as the document writes it, quotes included.
[[nodiscard]] bool writeMetaInfoText(json::ValidText document, TextOut& out, std::string_view& readme);

// Text as a JSON string, escaping what JSON requires (the quote, the
// backslash, control characters); `text` is valid UTF-8.
void writeStringText(std::string_view text, TextOut& out);

// diff()'s object: {"addedVersions":[[version,[start,end]],...],
// "removedVersions":[...]}, in the lists' order.
void writeVersionDiffText(const VersionDiff& diff, TextOut& out);

// An array of strings, in order.
void writeStringListText(std::span<const std::string_view> texts, TextOut& out);

}  // namespace packspan::package
