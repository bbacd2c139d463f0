#include "json/fast_skip.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/fast_skip_avx2.h"
#include "json/fast_skip_blocks.h"

namespace packspan::json {
namespace {

#if !defined(__SSE2__)
// The bits of Baseline::Block below, one per class, for each byte.
struct ByteBits {
  std::uint8_t c[256] = {};
  constexpr ByteBits() {
    c[static_cast<unsigned char>('"')] = 1;
    c[static_cast<unsigned char>('\\')] = 2;
    c[static_cast<unsigned char>(':')] = 4;
    c[static_cast<unsigned char>(',')] = 8;
    for (int b = 0; b < 0x20; ++b) c[b] = 16;
    for (const char ws : {' ', '\t', '\n', '\r'}) c[static_cast<unsigned char>(ws)] |= 32;
    for (const char b : {'{', '[', '}', ']'}) c[static_cast<unsigned char>(b)] = 64;
  }
};
constexpr ByteBits kClasses;
#endif

// Baseline x86-64 (SSE2), or byte by byte elsewhere.
struct Baseline {
#if defined(__SSE2__)
  class Block {
   public:
    explicit Block(const char* p) {
      for (int k = 0; k < 4; ++k) v_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    }
    std::uint64_t quotes() const { return equal('"'); }
    std::uint64_t backslashes() const { return equal('\\'); }
    std::uint64_t colons() const { return equal(':'); }
    std::uint64_t commas() const { return equal(','); }
    bool anyHigh() const {
      return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v_[0], v_[1]), _mm_or_si128(v_[2], v_[3]))) != 0;
    }
    std::uint64_t controls() const {
      const __m128i top = _mm_set1_epi8(0x1F);
      return bits([&](__m128i v) { return _mm_cmpeq_epi8(_mm_min_epu8(v, top), v); });
    }
    std::uint64_t whitespace() const {
      return bits([](__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
      });
    }
    // `[` `]` are `{` `}` without bit 0x20.
    std::uint64_t brackets() const {
      const __m128i caseBit = _mm_set1_epi8(0x20);
      return bits([&](__m128i v) {
        const __m128i folded = _mm_or_si128(v, caseBit);
        return _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')), _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
      });
    }

   private:
    template <class F>
    std::uint64_t bits(F f) const {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(f(v_[0])))} |
             std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(f(v_[1])))} << 16 |
             std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(f(v_[2])))} << 32 |
             std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(f(v_[3])))} << 48;
    }
    std::uint64_t equal(char c) const {
      const __m128i wanted = _mm_set1_epi8(c);
      return bits([&](__m128i v) { return _mm_cmpeq_epi8(v, wanted); });
    }

    __m128i v_[4];
  };
#else
  // One pass over the bytes for all the bits, by a table of classes.
  class Block {
   public:
    explicit Block(const char* p) {
      for (int i = 0; i < 64; ++i) {
        const std::uint8_t c = kClasses.c[static_cast<unsigned char>(p[i])];
        for (int k = 0; k < kCount; ++k) bits_[k] |= static_cast<std::uint64_t>((c >> k) & 1) << i;
        high_ |= static_cast<unsigned char>(p[i]) >> 7;
      }
    }
    bool anyHigh() const { return high_ != 0; }
    std::uint64_t quotes() const { return bits_[0]; }
    std::uint64_t backslashes() const { return bits_[1]; }
    std::uint64_t colons() const { return bits_[2]; }
    std::uint64_t commas() const { return bits_[3]; }
    std::uint64_t controls() const { return bits_[4]; }
    std::uint64_t whitespace() const { return bits_[5]; }
    std::uint64_t brackets() const { return bits_[6]; }

   private:
    static constexpr int kCount = 7;
    std::uint64_t bits_[kCount] = {};
    unsigned high_ = 0;
  };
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
};

#if PACKSPAN_HAVE_AVX2_SKIP && defined(__SSE2__)
bool haveAvx2() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}
#endif

const char* skipContainerBlocksBaseline(const char* p, const char* end, const OpenContainers& open) {
  return skipContainerBlocks<Baseline>(p, end, open);
}

using BlockLoop = const char* (*)(const char*, const char*, const OpenContainers&);

#if defined(__SSE2__)
// The build of the block loop for this processor, chosen once, when the
// first value is long enough to need it.
struct ChosenBlockLoop {
  const char* operator()(const char* p, const char* end, const OpenContainers& open) const {
#if PACKSPAN_HAVE_AVX2_SKIP
    static const BlockLoop chosen = haveAvx2() ? skipContainerBlocksAvx2 : skipContainerBlocksBaseline;
    return chosen(p, end, open);
#else
    return skipContainerBlocksBaseline(p, end, open);
#endif
  }
};
#else
// Bits found byte by byte cost more than they save: the token loop reads
// the whole value (the block loop is still built, for the tests).
using ChosenBlockLoop = TokensOnly;
#endif

template <class Blocks>
const char* skipValue(const char* p, const char* end, Blocks blocks) {
  if (p == end) return nullptr;
  switch (*p) {
    case '{':
    case '[': return skipContainer(p, end, blocks);
    case '"': return skipStringBody(p + 1, end);
    default: return skipScalarValue(p, end);
  }
}

}  // namespace

const char* fastSkipValue(const char* p, const char* end) { return skipValue(p, end, ChosenBlockLoop{}); }

const char* fastSkipValueBaseline(const char* p, const char* end) {
  return skipValue(p, end, skipContainerBlocksBaseline);
}

namespace {

template <class Loop>
const char* copySkip(const char* from, char* to, std::size_t size, std::size_t copied, std::size_t ahead,
                     std::size_t* ascii, Loop loop) {
  CopyState state{from, to, to + copied, to + size, ahead, nullptr};
  const char* after = loop(state);
  CopyAhead{state}.finish();
  if (ascii != nullptr) *ascii = state.high == nullptr ? size : static_cast<std::size_t>(state.high - to);
  return after;
}

}  // namespace

const char* fastCopySkipContainer(const char* from, char* to, std::size_t size, std::size_t copied,
                                  std::size_t ahead, std::size_t* ascii) {
#if defined(__SSE2__)
#if PACKSPAN_HAVE_AVX2_SKIP
  static const bool avx2 = haveAvx2();
  if (avx2) return copySkip(from, to, size, copied, ahead, ascii, copySkipContainerBlocksAvx2);
#endif
  return fastCopySkipContainerBaseline(from, to, size, copied, ahead, ascii);
#else
  // The token loop reads whole values here (see ChosenBlockLoop): the copy
  // comes first.
  (void)ahead;
  std::memcpy(to + copied, from + copied, size - copied);
  if (ascii != nullptr) *ascii = 0;
  return fastSkipValue(to, to + size);
#endif
}

const char* fastCopySkipContainerBaseline(const char* from, char* to, std::size_t size, std::size_t copied,
                                          std::size_t ahead, std::size_t* ascii) {
  return copySkip(from, to, size, copied, ahead, ascii, copySkipContainerBlocks<Baseline>);
}

}  // namespace packspan::json
