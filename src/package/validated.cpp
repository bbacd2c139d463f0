/*
 * Finds where values of already validated JSON end, and looks up object members on top of that.
 * skipValidatedValue chooses a skipper by the value's first byte: brackets go to the block loop,
 * in its AVX2 build if the processor can run it, while strings and scalars have loops of their own
 * here. The lookups stop at the start of a member's value, and lookupField and valueAt then pass
 * that one value to learn its end.
 */
#include "package/validated.h"

#include <cstdint>
#include <cstring>

#include "package/validated_avx2.h"
#include "package/validated_scan.h"

namespace packspan::package {

namespace {

#if PACKSPAN_HAVE_AVX2_SCAN
bool haveAvx2() {
  // All three are checked since validated_avx2.cpp is compiled for all three; a processor lacking
  // one could fault on an illegal instruction.
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") &&
                          __builtin_cpu_supports("popcnt");
  return yes;
}
#endif

std::size_t skipContainer(std::string_view text, std::size_t pos) {
#if PACKSPAN_HAVE_AVX2_SCAN
  if (haveAvx2()) return skipContainerAvx2(text, pos);
#endif
  return scanContainer<Baseline>(text, pos);
}

// Past the closing quote of the string whose opening quote is at `pos`.
std::size_t skipString(std::string_view text, std::size_t pos) {
  const char* const data = text.data();
  std::size_t from = pos + 1;
  while (from < text.size()) {
    const void* hit = std::memchr(data + from, '"', text.size() - from);
    if (hit == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    // Escaped when preceded by an odd run of backslashes.
    std::size_t run = 0;
    while (at - run > pos + 1 && data[at - run - 1] == '\\') ++run;
    // An even run is backslashes escaping one another: in `"a\\"` the run is 2 and the quote
    // closes, in `"a\"` it is 1 and the search goes on.
    if (run % 2 == 0) return at + 1;
    from = at + 1;
  }
  return text.size();
}

std::size_t skipScalar(std::string_view text, std::size_t pos) {
  std::size_t i = pos;
  while (i < text.size()) {
    const char c = text[i];
    // Numbers and literals have no closing mark, so the delimiter ends them and stays unread:
    // `12,` from 0 gives 2.
    if (c == ',' || c == '}' || c == ']' || json::isWhitespace(c)) break;
    ++i;
  }
  return i;
}

}  // namespace

std::optional<std::size_t> memberValueStart(ValidText text, std::string_view key) {
  if (json::kindOf(text) != json::ValueKind::Object) return std::nullopt;
  ValidScanner s(text);
  std::string scratch;
  const json::Walk walk = s.walkMembers(scratch, [&](std::string_view name, std::size_t) {
    // Checked before the name, so a matching key with no value after it counts as not found.
    if (s.atEnd()) return json::Walk::Fail;
    if (name == key) return json::Walk::Stop;
    s.passValue();
    return json::Walk::Next;
  });
  if (walk != json::Walk::Stop) return std::nullopt;
  return s.pos();
}

std::optional<ValidText> lookupField(ValidText document, std::string_view key) {
  const std::optional<ValidText> onward = fieldOnward(document, key);
  if (!onward) return std::nullopt;
  ValidScanner s(*onward);
  s.passValue();
  return s.valueFrom(0);
}

std::optional<ValidText> valueAt(ValidText document, const std::vector<std::string>& keys) {
  // Each step views the rest of the document from a value on: an object's
  // members end at its closing brace, wherever the text goes on.
  ValidText at = document;
  for (const std::string& key : keys) {
    const std::optional<ValidText> inner = fieldOnward(at, key);
    if (!inner) return std::nullopt;
    at = *inner;
  }
  // With no keys the loop does not run, and the result is the document's own value.
  ValidScanner s(at);
  s.passValue();
  return s.valueFrom(0);
}

std::size_t skipValidatedValue(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  switch (text[pos]) {
    case '{':
    case '[': return skipContainer(text, pos);
    case '"': return skipString(text, pos);
    default: return skipScalar(text, pos);
  }
}

}  // namespace packspan::package
