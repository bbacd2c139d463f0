// The kernels for the baseline instruction set: SSE2 on x86-64, byte by
// byte elsewhere.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/simd/generic/all_kernels.h"
#include "json/simd/generic/kernel_headers.h"

namespace packspan::json::simd {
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
constexpr ByteBits kBits;
#endif

struct Baseline {
#if defined(__SSE2__)
  static constexpr bool kBlocks = true;

  // Four 16-byte registers, one compare per class.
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
        return _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
      });
    }
    EscapeClasses escapeClasses() const {
      const auto within = [](__m128i v, char lo, char hi) {
        return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(lo)), v),
                             _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(hi)), v));
      };
      const std::uint64_t simple = bits([](__m128i v) {
        __m128i any = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
        for (const char c : {'\\', '/', 'b', 'f', 'n', 'r', 't'}) {
          any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
        }
        return any;
      });
      // `A`-`F` are `a`-`f` without bit 0x20.
      const std::uint64_t hex = bits([&](__m128i v) {
        return _mm_or_si128(within(v, '0', '9'), within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'f'));
      });
      return {simple, equal('u'), hex};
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

  static EscapeClasses escapeClasses(const char* p) { return Block(p).escapeClasses(); }

  struct Structure {
    std::uint64_t quotes = 0, backslashes = 0, open = 0, close = 0;
    explicit Structure(const char* p) {
      // `[` `{`, and `]` `}`, differ only in bit 0x20.
      const __m128i caseBit = _mm_set1_epi8(0x20);
      for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i folded = _mm_or_si128(v, caseBit);
        quotes |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), k);
        backslashes |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), k);
        open |= bits(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')), k);
        close |= bits(_mm_cmpeq_epi8(folded, _mm_set1_epi8('}')), k);
      }
    }
    static std::uint64_t bits(__m128i matches, int k) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(matches))} << (16 * k);
    }
  };
#else
  // Bits found byte by byte cost the validating skip more than they save.
  static constexpr bool kBlocks = false;

  // One pass over the bytes for all the bits, by a table of classes.
  class Block {
   public:
    explicit Block(const char* p) {
      for (int i = 0; i < 64; ++i) {
        const std::uint8_t c = kBits.c[static_cast<unsigned char>(p[i])];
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

  struct Structure {
    std::uint64_t quotes = 0, backslashes = 0, open = 0, close = 0;
    explicit Structure(const char* p) {
      for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        switch (p[i]) {
          case '"': quotes |= bit; break;
          case '\\': backslashes |= bit; break;
          case '{':
          case '[': open |= bit; break;
          case '}':
          case ']': close |= bit; break;
          default: break;
        }
      }
    }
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

  // Without the instruction, __builtin_popcountll is a library call.
  static int popcount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
  }
};

}  // namespace

extern const Kernels baselineKernels;
const Kernels baselineKernels = kernelsFor<Baseline>("baseline", "");

}  // namespace packspan::json::simd
