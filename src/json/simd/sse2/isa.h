// The SSE2 instruction set's classification (Isa, generic/all_kernels.h),
// which every x86-64 processor has: the baseline's (baseline/isa.h), with
// each block's bits by four 16-byte registers and one compare per class,
// and the string and UTF-8 searches 16 and 32 bytes at a time. A generic
// kernel: include inside a translation unit compiled for SSE2, after
// <emmintrin.h> and generic/all_kernels.h.
#pragma once

#include <cstdint>

#include "json/simd/baseline/isa.h"
#include "json/simd/generic/strings.h"
#include "json/simd/sse2/string_scan.h"
#include "json/simd/sse2/utf8.h"

namespace packspan::json::simd {
namespace {

// The members defined here hide the baseline's of the same name, with no virtual call; what is not
// redefined, such as prefixXor, comes from Baseline.
struct Sse2 : Baseline {
  static constexpr bool kBlocks = true;

  // Four 16-byte registers, one compare per class.
  class Block {
   public:
    // Reads 64 bytes from `p`, at any alignment, so all of them must be readable. In every mask
    // below, bit i stands for p[i].
    explicit Block(const char* p) {
      for (int k = 0; k < 4; ++k) v_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    }
    std::uint64_t quotes() const { return equal('"'); }
    std::uint64_t backslashes() const { return equal('\\'); }
    std::uint64_t colons() const { return equal(':'); }
    std::uint64_t commas() const { return equal(','); }
    // The movemask gathers the top bit of each byte, which is set exactly in bytes from 0x80 up,
    // so the registers can be merged first.
    bool anyHigh() const {
      return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v_[0], v_[1]), _mm_or_si128(v_[2], v_[3]))) != 0;
    }
    // SSE2 orders bytes only as signed, which would count 0x80 and above as less than 0x20. The
    // unsigned minimum avoids that: 0x0A stays 0x0A and matches, while 0xC3 becomes 0x1F and does
    // not.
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
    // Classifies every byte by its value alone, whether or not a backslash stands before it. The
    // classes overlap: `b` and `f` are both simple escapes and hex digits.
    EscapeClasses escapeClasses() const {
      // Unsigned range test, both bounds included: the maximum with `lo` and the minimum with `hi`
      // must each leave the byte unchanged.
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
        // Digits are compared unfolded, because setting bit 0x20 would turn the control bytes 0x10
        // to 0x19 into `0` to `9`. For the letters only the two cases fold into the range.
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
    // Applies `f`, which must give 0xFF or 0x00 for each byte, to the four registers and joins
    // their 16-bit masks in text order. A match at byte 37 is byte 5 of v_[2], so it becomes bit 5
    // + 32 = 37. The parts are widened to 64 bits before the shift, as an int could not hold a
    // shift by 32 or 48.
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

  // Unlike Block::brackets, this keeps opening and closing brackets in separate masks, though it
  // does not tell `[` from `{`.
  struct Structure {
    std::uint64_t quotes = 0, backslashes = 0, open = 0, close = 0;
    explicit Structure(const char* p) {
      // `[` `{`, and `]` `}`, differ only in bit 0x20.
      const __m128i caseBit = _mm_set1_epi8(0x20);
      // One pass loads and folds each register once for all four masks, adding 16 bits to each
      // mask per round.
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

  static const char* findStringSpecial(const char* p, const char* end) { return sse2::findStringSpecial(p, end); }
  static std::size_t findInvalidUtf8(std::string_view text) { return sse2::findInvalidUtf8(text); }
};

}  // namespace
}  // namespace packspan::json::simd
