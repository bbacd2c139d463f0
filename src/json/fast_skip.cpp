#include "json/fast_skip.h"

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace packspan::json {
namespace {

// 1: whitespace, 2: digit.
constexpr std::uint8_t kWs = 1, kDigit = 2, kHex = 4;
struct ClassTable {
  std::uint8_t c[256] = {};
  constexpr ClassTable() {
    c[static_cast<unsigned char>(' ')] = c[static_cast<unsigned char>('\t')] = kWs;
    c[static_cast<unsigned char>('\n')] = c[static_cast<unsigned char>('\r')] = kWs;
    for (int d = '0'; d <= '9'; ++d) c[d] = kDigit | kHex;
    for (int h = 'a'; h <= 'f'; ++h) c[h] = kHex;
    for (int h = 'A'; h <= 'F'; ++h) c[h] = kHex;
  }
};
constexpr ClassTable kClass;

inline bool is(char ch, std::uint8_t cls) { return (kClass.c[static_cast<unsigned char>(ch)] & cls) != 0; }

inline const char* skipWs(const char* p, const char* end) {
  while (p < end && is(*p, kWs)) ++p;
  return p;
}

// From just after the opening quote to just after the closing one.
inline const char* skipStringBody(const char* p, const char* end) {
  for (;;) {
#if defined(__SSE2__)
    if (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hits =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                       _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
      const int mask = _mm_movemask_epi8(hits);
      if (mask == 0) {
        p += 16;
        continue;
      }
      p += __builtin_ctz(static_cast<unsigned>(mask));
    } else {
      while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
      if (p == end) return nullptr;
    }
#else
    while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    if (p == end) return nullptr;
#endif
    if (*p == '"') return p + 1;
    if (*p != '\\' || end - p < 2) return nullptr;  // a control character, or cut
    switch (p[1]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        p += 2;
        break;
      case 'u':
        if (end - p < 6 || !is(p[2], kHex) || !is(p[3], kHex) || !is(p[4], kHex) || !is(p[5], kHex)) return nullptr;
        p += 6;
        break;
      default:
        return nullptr;
    }
  }
}

inline const char* skipDigits(const char* p, const char* end) {
  while (p < end && is(*p, kDigit)) ++p;
  return p;
}

inline const char* skipNumber(const char* p, const char* end) {
  if (*p == '-') ++p;
  if (p == end || !is(*p, kDigit)) return nullptr;
  p = *p == '0' ? p + 1 : skipDigits(p, end);
  if (p < end && *p == '.') {
    ++p;
    if (p == end || !is(*p, kDigit)) return nullptr;
    p = skipDigits(p, end);
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !is(*p, kDigit)) return nullptr;
    p = skipDigits(p, end);
  }
  return p;
}

inline const char* skipWord(const char* p, const char* end, const char* word, std::size_t n) {
  return static_cast<std::size_t>(end - p) >= n && std::memcmp(p, word, n) == 0 ? p + n : nullptr;
}

// Kinds of the open containers, one bit per level (1 = object); deep
// nesting spills to the heap, never to the C++ stack.
class Levels {
 public:
  void push(bool object) {
    if (depth_ / 64 >= kInline + heap_.size()) heap_.push_back(0);
    std::uint64_t& w = word(depth_);
    const std::uint64_t bit = std::uint64_t{1} << (depth_ % 64);
    w = object ? (w | bit) : (w & ~bit);
    ++depth_;
  }
  void pop() { --depth_; }
  std::size_t depth() const { return depth_; }
  bool topIsObject() { return (word(depth_ - 1) >> ((depth_ - 1) % 64)) & 1; }

 private:
  static constexpr std::size_t kInline = 4;
  std::uint64_t& word(std::size_t level) {
    const std::size_t i = level / 64;
    return i < kInline ? inline_[i] : heap_[i - kInline];
  }
  std::size_t depth_ = 0;
  std::uint64_t inline_[kInline] = {};
  std::vector<std::uint64_t> heap_;
};

}  // namespace

const char* fastSkipValue(const char* p, const char* end) {
  Levels levels;
  for (;;) {
    // At the first byte of a value.
    if (p == end) return nullptr;
    switch (*p) {
      case '"':
        p = skipStringBody(p + 1, end);
        break;
      case '{':
        p = skipWs(p + 1, end);
        if (p == end) return nullptr;
        if (*p == '}') {
          ++p;
          break;
        }
        levels.push(true);
        goto member_name;
      case '[':
        p = skipWs(p + 1, end);
        if (p == end) return nullptr;
        if (*p == ']') {
          ++p;
          break;
        }
        levels.push(false);
        continue;
      case 't': p = skipWord(p, end, "true", 4); break;
      case 'f': p = skipWord(p, end, "false", 5); break;
      case 'n': p = skipWord(p, end, "null", 4); break;
      default: p = skipNumber(p, end); break;
    }
    if (p == nullptr) return nullptr;

    // A value has ended: close the containers that end here.
    for (;;) {
      if (levels.depth() == 0) return p;
      p = skipWs(p, end);
      if (p == end) return nullptr;
      if (*p == ',') {
        p = skipWs(p + 1, end);
        break;
      }
      if (*p != (levels.topIsObject() ? '}' : ']')) return nullptr;
      ++p;
      levels.pop();
    }
    if (!levels.topIsObject()) {
      if (p == end || *p == ']') return nullptr;  // `[1,]`
      continue;
    }
  member_name:
    if (p == end || *p != '"') return nullptr;
    p = skipStringBody(p + 1, end);
    if (p == nullptr) return nullptr;
    p = skipWs(p, end);
    if (p == end || *p != ':') return nullptr;
    p = skipWs(p + 1, end);
  }
}

}  // namespace packspan::json
