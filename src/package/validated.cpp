#include "package/validated.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace packspan::package {

namespace {

// Where the bytes of one 64-byte block are quotes, backslashes, opening
// brackets ('{' '[') and closing brackets ('}' ']'), bit i for byte i.
struct Block {
  std::uint64_t quote = 0;
  std::uint64_t backslash = 0;
  std::uint64_t open = 0;
  std::uint64_t close = 0;
};

Block classify(const char* p) {
  Block b;
#if defined(__SSE2__)
  // '[' and '{', ']' and '}' differ only in bit 0x20.
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i caseBit = _mm_set1_epi8(0x20);
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i folded = _mm_or_si128(v, caseBit);
    const int shift = 16 * k;
    b.quote |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)))} << shift;
    b.backslash |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash)))} << shift;
    b.open |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, open)))} << shift;
    b.close |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, close)))} << shift;
  }
#else
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (p[i]) {
      case '"': b.quote |= bit; break;
      case '\\': b.backslash |= bit; break;
      case '{': case '[': b.open |= bit; break;
      case '}': case ']': b.close |= bit; break;
      default: break;
    }
  }
#endif
  return b;
}

// Bit i set when an odd number of bits 0..i of `x` are set.
std::uint64_t prefixXor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// The bytes escaped by a backslash. `carry` (0 or 1) says the block's first
// byte is escaped by the previous block's last byte; it is set for the next.
std::uint64_t escapedBytes(std::uint64_t backslash, std::uint64_t& carry) {
  std::uint64_t escaped = carry;
  carry = 0;
  backslash &= ~escaped;
  while (backslash != 0) {
    const int i = std::countr_zero(backslash);
    if (i == 63) {
      carry = 1;
      break;
    }
    escaped |= std::uint64_t{1} << (i + 1);
    backslash &= ~(std::uint64_t{3} << i);  // the backslash and the byte it escapes
  }
  return escaped;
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
    if (run % 2 == 0) return at + 1;
    from = at + 1;
  }
  return text.size();
}

std::size_t skipScalar(std::string_view text, std::size_t pos) {
  std::size_t i = pos;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ',' || c == '}' || c == ']' || json::isWhitespace(c)) break;
    ++i;
  }
  return i;
}

// A container: one pass, 64 bytes at a time, tracking whether each byte is
// inside a string (the prefix xor of the unescaped quotes) and the depth of
// the brackets outside strings.
std::size_t skipContainer(std::string_view text, std::size_t pos) {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t depth = 0;
  std::uint64_t escapeCarry = 0;   // the next byte is escaped
  std::uint64_t stringCarry = 0;   // all ones while inside a string
  std::size_t i = pos;
  for (; i + 64 <= n; i += 64) {
    const Block b = classify(data + i);
    const std::uint64_t escaped = (b.backslash | escapeCarry) == 0 ? 0 : escapedBytes(b.backslash, escapeCarry);
    const std::uint64_t inString = prefixXor(b.quote & ~escaped) ^ stringCarry;
    stringCarry = static_cast<std::uint64_t>(static_cast<std::int64_t>(inString) >> 63);
    const std::uint64_t open = b.open & ~inString;
    const std::uint64_t close = b.close & ~inString;
    const auto closes = static_cast<std::size_t>(std::popcount(close));
    if (closes < depth) {
      depth = depth + static_cast<std::size_t>(std::popcount(open)) - closes;
      continue;
    }
    // The depth may reach zero here: walk the brackets in order.
    for (std::uint64_t brackets = open | close; brackets != 0; brackets &= brackets - 1) {
      const int at = std::countr_zero(brackets);
      if ((open >> at) & 1) {
        ++depth;
      } else if (--depth == 0) {
        return i + static_cast<std::size_t>(at) + 1;
      }
    }
  }
  // The tail, byte by byte, from the same state.
  bool inString = stringCarry != 0;
  bool escapedNext = escapeCarry != 0;
  for (; i < n; ++i) {
    const char c = data[i];
    if (inString) {
      if (escapedNext) {
        escapedNext = false;
      } else if (c == '\\') {
        escapedNext = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return n;
}

}  // namespace

std::optional<std::size_t> memberValueStart(std::string_view text, std::string_view key) {
  if (json::kindOf(text) != json::ValueKind::Object) return std::nullopt;
  json::Scanner s(text);
  std::string scratch;
  bool empty = false;
  if (!s.beginObject(empty) || empty) return std::nullopt;
  for (;;) {
    std::string_view name;
    if (!s.readKey(name, scratch) || s.atEnd()) return std::nullopt;
    if (name == key) return s.pos();
    s.seek(skipValidatedValue(text, s.pos()));
    bool more = false;
    if (!s.nextMember(more) || !more) return std::nullopt;
  }
}

std::optional<std::string_view> validatedField(std::string_view document, std::string_view key) {
  const std::optional<std::size_t> begin = memberValueStart(document, key);
  if (!begin) return std::nullopt;
  return document.substr(*begin, skipValidatedValue(document, *begin) - *begin);
}

std::optional<std::string_view> validatedValueAt(std::string_view document, const std::vector<std::string>& keys) {
  std::size_t begin = 0;
  for (const std::string& key : keys) {
    // The rest of the document from the value on: an object's members end
    // at its closing brace, wherever the text goes on.
    const std::optional<std::size_t> inner = memberValueStart(document.substr(begin), key);
    if (!inner) return std::nullopt;
    begin += *inner;
  }
  return document.substr(begin, skipValidatedValue(document, begin) - begin);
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
