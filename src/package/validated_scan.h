// The block loop of skipValidatedValue, for validated.cpp and
// validated_avx2.cpp to compile each for its own instruction set, with the
// baseline classification (SSE2 on x86-64). Include only after <cstddef>,
// <cstdint>, <string_view> and <emmintrin.h>; everything here has internal
// linkage, so no copy built for one instruction set can stand in for
// another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// The bytes escaped by a backslash. `carry` (0 or 1) says the block's first
// byte is escaped by the previous block's last byte; it is set for the next.
inline std::uint64_t escapedBytes(std::uint64_t backslash, std::uint64_t& carry) {
  std::uint64_t escaped = carry;
  carry = 0;
  backslash &= ~escaped;
  while (backslash != 0) {
    const int i = __builtin_ctzll(backslash);
    if (i == 63) {
      carry = 1;
      break;
    }
    escaped |= std::uint64_t{1} << (i + 1);
    backslash &= ~(std::uint64_t{3} << i);  // the backslash and the byte it escapes
  }
  return escaped;
}

// A container whose opening bracket is at `pos`: one pass, 64 bytes at a
// time, tracking whether each byte is inside a string (the prefix xor of
// the unescaped quotes) and the depth of the brackets outside strings.
// `Isa` gives classify(p) -> Block, prefixXor(x) (bit i: an odd number of
// bits 0..i set) and popcount(x).
template <class Isa>
std::size_t scanContainer(std::string_view text, std::size_t pos) {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t depth = 0;
  std::uint64_t escapeCarry = 0;  // the next byte is escaped
  std::uint64_t stringCarry = 0;  // all ones while inside a string
  std::size_t i = pos;
  for (; i + 64 <= n; i += 64) {
    const Block b = Isa::classify(data + i);
    const std::uint64_t escaped = (b.backslash | escapeCarry) == 0 ? 0 : escapedBytes(b.backslash, escapeCarry);
    const std::uint64_t inString = Isa::prefixXor(b.quote & ~escaped) ^ stringCarry;
    stringCarry = static_cast<std::uint64_t>(static_cast<std::int64_t>(inString) >> 63);
    const std::uint64_t open = b.open & ~inString;
    const std::uint64_t close = b.close & ~inString;
    const auto closes = static_cast<std::size_t>(Isa::popcount(close));
    if (closes < depth) {
      depth = depth + static_cast<std::size_t>(Isa::popcount(open)) - closes;
      continue;
    }
    // The depth may reach zero here: walk the brackets in order.
    for (std::uint64_t brackets = open | close; brackets != 0; brackets &= brackets - 1) {
      const int at = __builtin_ctzll(brackets);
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

// Baseline x86-64 (SSE2), or byte by byte elsewhere.
struct Baseline {
  static Block classify(const char* p) {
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
      b.quote |= bits(_mm_cmpeq_epi8(v, quote), k);
      b.backslash |= bits(_mm_cmpeq_epi8(v, backslash), k);
      b.open |= bits(_mm_cmpeq_epi8(folded, open), k);
      b.close |= bits(_mm_cmpeq_epi8(folded, close), k);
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

#if defined(__SSE2__)
  static std::uint64_t bits(__m128i matches, int k) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(matches))} << (16 * k);
  }
#endif

  static std::uint64_t prefixXor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
  }

  // Without the instruction, __builtin_popcountll is a library call.
  static int popcount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
  }
};

}  // namespace
}  // namespace packspan::package
