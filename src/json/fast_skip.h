// Passing over values without keeping error details, by the kernels of the
// best instruction set that the processor has (json/simd/kernels.h).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "json/chars.h"
#include "json/simd/kernels.h"
#include "json/simd/short_utf8.h"
#include "json/utf8.h"

namespace packspan::json {

// Reads one complete value starting exactly at `p` (no leading whitespace),
// with its syntax checked as Scanner::skipValue checks it. Returns the byte
// after it, or nullptr when the value is not well-formed or not complete
// before `end`. Reads nothing before `p` or from `end` on, and what follows
// the value never changes the answer. When it rejects, the precise path
// reads the value again to find the offset and the kind.
const char* fastSkipValue(const char* p, const char* end);

// Copies `size` bytes from `from` to `to` and reads the container whose
// opening bracket is to[0] as fastSkipValue reads it there, making the copy
// `ahead` bytes ahead of the reading: each byte comes in from the caller's
// memory once, and every check reads the copy, so the answer holds for the
// bytes kept even if the caller's change meanwhile. The first `copied`
// bytes (at least one) are at `to` already. All `size` bytes are copied,
// whatever the answer: the byte after the container in `to`, or nullptr.
// `*ascii`, where given, is set to the offset from `to` of the first 64-byte
// block read that holds a byte from 0x80 on, or to `size` when none does;
// when the container is well-formed, none of its bytes before that offset
// is from 0x80 on, which spares them a check of their UTF-8.
constexpr std::size_t kCopyAhead = 8192;
const char* fastCopySkipContainer(const char* from, char* to, std::size_t size, std::size_t copied,
                                  std::size_t ahead = kCopyAhead, std::size_t* ascii = nullptr);

// Looks through an object's members from the name of one at `p` (its
// opening quote) for the first whose name is `key` as written, or holds an
// escape, which only a decoding can compare: its opening quote. Everything
// before it is checked as fastSkipValue checks it, and nothing after it
// changes what is found: a closing bracket of the wrong kind in the blocks
// read together with the name's may make the search reject instead, and the
// precise path then finds the same member. When the object ends first,
// `search.closed` is set and the byte after the object is returned. nullptr when what it reads is not
// well-formed or the text ends first: the precise path reads the members
// again to find the offset and the kind. The UTF-8 of the bytes read is
// checked on the way, where they are not ASCII.
const char* fastFindMember(const char* p, const char* end, std::string_view key, MemberSearch& search);

// findInvalidUtf8 (json/utf8.h), 64 bytes at a time by the kernels; a
// text shorter than two blocks goes sequence by sequence
// (shortFindInvalidUtf8), which costs as little there and needs no indirect
// call.
std::size_t blockFindInvalidUtf8(std::string_view text);
inline std::size_t fastFindInvalidUtf8(std::string_view text) {
  return text.size() < 128 ? shortFindInvalidUtf8(text) : blockFindInvalidUtf8(text);
}

// The UTF-8 check of the prefix of a text that a reading passes over, in
// pieces as it goes, sparing the stretches that the kernels have checked.
// The pieces meet at ASCII bytes, so no sequence spans two.
class PrefixUtf8 {
 public:
  static constexpr std::size_t kNone = ~std::size_t{0};

  explicit PrefixUtf8(std::string_view text) : text_(text) {}

  // Bytes [from, to) are checked, the first ill-formed sequence there at
  // `bad` (or none: kNone); `from`, an ASCII byte, lies at or past
  // everything noted before.
  void checked(std::size_t from, std::size_t to, std::size_t bad);
  // The offset of the first byte of the first ill-formed sequence before
  // `end` (at or past everything noted), or `end`.
  std::size_t firstInvalid(std::size_t end) {
    if (checked_ == 0) return fastFindInvalidUtf8(text_.substr(0, end));  // nothing was noted
    checkUpTo(end);
    return bad_ < end ? bad_ : end;
  }

 private:
  void checkUpTo(std::size_t to);

  std::string_view text_;
  std::size_t checked_ = 0;  // everything before is checked or ASCII
  std::size_t bad_ = kNone;  // the first ill-formed sequence found
};

// The offset just past the container whose opening bracket is at `pos`, in
// text known to hold valid JSON from `pos` on, which spares every check:
// only the string boundaries and the depth of the brackets are followed.
// On text that is not valid the result is some offset up to text.size(),
// and nothing outside `text` is read.
std::size_t skipValidatedContainer(std::string_view text, std::size_t pos);

// Past the closing quote of the string whose opening quote is at `pos`, in
// such text.
inline std::size_t skipValidatedString(std::string_view text, std::size_t pos) {
  const char* const data = text.data();
  std::size_t from = pos + 1;
  while (from < text.size()) {
    const void* hit = std::memchr(data + from, '"', text.size() - from);
    if (hit == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    // Escaped when preceded by an odd run of backslashes.
    std::size_t run = 0;
    while (at - run > pos + 1 && data[at - run - 1] == '\\') ++run;
    if (run % 2 == 0) return at + 1;
    from = at + 1;
  }
  return text.size();
}

// skipValidatedContainer for any value: only a container's skip depends on
// the instruction set, so a string or a scalar costs no indirect call.
inline std::size_t skipValidatedValue(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  switch (text[pos]) {
    case '{':
    case '[': return skipValidatedContainer(text, pos);
    case '"': return skipValidatedString(text, pos);
    default: {
      std::size_t i = pos;
      for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',' || c == '}' || c == ']' || isWhitespace(c)) break;
      }
      return i;
    }
  }
}

}  // namespace packspan::json
