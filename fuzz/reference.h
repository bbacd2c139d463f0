// A second JSON reader for the fuzz targets to compare the real one with:
// a plain recursive descent over the grammar, written for obviousness and
// sharing no code with src/json. Its recursion is capped, so a deep input
// gives TooDeep instead of exhausting the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace packspan::fuzz::reference {

enum class Verdict { Accept, Reject, TooDeep };

// Whitespace, exactly one value, whitespace; the whole text UTF-8.
Verdict checkDocument(std::string_view text);

// The end of the value that starts exactly at `pos`, when one well-formed
// value starts there (UTF-8 is not looked at).
struct ValueEnd {
  Verdict verdict = Verdict::Reject;
  std::size_t end = 0;  // Accept: one past the value's last byte
};
ValueEnd valueEnd(std::string_view text, std::size_t pos);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text);

// The members of the object (or the elements of the array) whose value
// starts at `pos` of a text that checkDocument accepted: for each, its
// decoded name (empty for elements) and where its value lies.
struct Child {
  std::string name;
  std::size_t begin = 0;
  std::size_t end = 0;
};
std::vector<Child> children(std::string_view text, std::size_t pos);

// The content of a well-formed string body (between its quotes), escapes
// decoded; an escaped surrogate without its partner becomes U+FFFD.
std::string decodeString(std::string_view body);

// Where a path of keys leads in a text that checkDocument accepted: from the
// top-level value, each key picks the first member of that decoded name.
enum class Reached { Value, Missing, NotAnObject };
struct PathEnd {
  Reached reached = Reached::Missing;
  std::size_t pos = 0;  // Value: its first byte; NotAnObject: the value a key was applied to
};
PathEnd walk(std::string_view text, const std::vector<std::string>& keys);

// Appends the UTF-8 form of the code point `cp`.
void appendUtf8(std::uint32_t cp, std::string& out);

// `content` as a JSON string, quotes included.
std::string quote(std::string_view content);

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace packspan::fuzz::reference
