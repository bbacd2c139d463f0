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
  class Block {
   public:
    explicit Block(const char* p) : p_(p) {}
    std::uint64_t quotes() const { return bits([](unsigned char c) { return c == '"'; }); }
    std::uint64_t backslashes() const { return bits([](unsigned char c) { return c == '\\'; }); }
    std::uint64_t colons() const { return bits([](unsigned char c) { return c == ':'; }); }
    std::uint64_t commas() const { return bits([](unsigned char c) { return c == ','; }); }
    std::uint64_t controls() const { return bits([](unsigned char c) { return c < 0x20; }); }
    std::uint64_t whitespace() const {
      return bits([](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    }
    std::uint64_t brackets() const {
      return bits([](unsigned char c) { return c == '{' || c == '[' || c == '}' || c == ']'; });
    }

   private:
    template <class F>
    std::uint64_t bits(F f) const {
      std::uint64_t m = 0;
      for (int i = 0; i < 64; ++i) m |= static_cast<std::uint64_t>(f(static_cast<unsigned char>(p_[i]))) << i;
      return m;
    }

    const char* p_;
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

#if PACKSPAN_HAVE_AVX2_SKIP
bool haveAvx2() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}
#endif

const char* skipContainerBlocksBaseline(const char* p, const char* end, const OpenContainers& open) {
  return skipContainerBlocks<Baseline>(p, end, open);
}

using BlockLoop = const char* (*)(const char*, const char*, const OpenContainers&);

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

}  // namespace packspan::json
