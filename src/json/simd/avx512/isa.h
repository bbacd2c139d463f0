// The AVX-512 instruction set's classification (Isa, generic/all_kernels.h): a
// block is one 512-bit register, so one table lookup pair classifies all
// its bytes and each class comes out of one test as a mask register, with
// no movemask to gather it and no planes to decode; the grammar checks
// eight blocks at once, one in each lane of a register. The rest (the
// in-string mask, popcount, the UTF-8 check) is AVX2's. A generic kernel:
// include inside a translation unit whose target region has AVX-512 F and
// BW and what AVX2 needs, after <immintrin.h> and generic/all_kernels.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/simd/avx2/isa.h"
#include "json/simd/generic/batch.h"
#include "json/simd/generic/grammar.h"

namespace packspan::json::simd {
namespace {

// 64 bytes to work with, kept in memory: load() hides the value from the
// compiler, which would otherwise make it anew from an immediate (a move
// and a broadcast) at every use; as the load has no other input, the
// compiler keeps it out of the loops.
struct alignas(64) Line {
  std::uint8_t bytes[64] = {};

  static constexpr Line repeat(std::uint8_t byte) {
    Line line;
    for (std::uint8_t& b : line.bytes) b = byte;
    return line;
  }
  // A table for _mm512_shuffle_epi8, which looks up each 16-byte lane.
  static constexpr Line of(const std::uint8_t (&table)[16]) {
    Line line;
    for (int i = 0; i < 64; ++i) line.bytes[i] = table[i % 16];
    return line;
  }
  __m512i load() const {
    __m512i v = _mm512_load_si512(bytes);
#if !defined(PACKSPAN_EMULATED_INTRINSICS)  // an emulated vector is no register
    asm("" : "+v"(v));
#endif
    return v;
  }
};
constexpr Line kByLowNibble512 = Line::of(kNibbles.byLow), kByHighNibble512 = Line::of(kNibbles.byHigh),
               kEscapeByLowNibble512 = Line::of(kEscapeNibbles.byLow),
               kEscapeByHighNibble512 = Line::of(kEscapeNibbles.byHigh), kLowNibble512 = Line::repeat(0x0F);

// Each byte's flags from the tables by its low and by its high nibble.
inline __m512i nibbleFlags(__m512i v, const Line& byLow, const Line& byHigh) {
  const __m512i lowNibbles = kLowNibble512.load();
  const __m512i low = _mm512_and_si512(v, lowNibbles);
  const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v, 4), lowNibbles);
  return _mm512_and_si512(_mm512_shuffle_epi8(byLow.load(), low), _mm512_shuffle_epi8(byHigh.load(), high));
}

// The bytes of `flags` with any of the flags that each byte of `wanted` has.
inline std::uint64_t withAny(__m512i flags, const Line& wanted) { return _mm512_test_epi8_mask(flags, wanted.load()); }

// One class for each flag (avx2/isa.h), whitespace for two: each class is
// one test of the flags.
constexpr Line kWhitespace512 = Line::repeat(kSpaceFlag | kTabLikeFlag), kQuotes512 = Line::repeat(kQuoteFlag),
               kColons512 = Line::repeat(kColonFlag), kCommas512 = Line::repeat(kCommaFlag),
               kBrackets512 = Line::repeat(kBracketFlag), kBackslashes512 = Line::repeat(kBackslashFlag),
               kControls512 = Line::repeat(kControlFlag), kSimpleEscapes512 = Line::repeat(kSimpleEscapeFlags),
               kUs512 = Line::repeat(kUFlag), kHexDigits512 = Line::repeat(kHexFlags);
constexpr Line kSeparators512 =
    Line::repeat(kSpaceFlag | kTabLikeFlag | kQuoteFlag | kColonFlag | kCommaFlag | kBracketFlag);
// `{` `[` have bit 0x02, `}` `]` not; `{` `}` have bit 0x20, `[` `]` not.
constexpr Line kOpeningBit512 = Line::repeat(0x02), kCurlyBit512 = Line::repeat(0x20);

struct Avx512 : Avx2 {
  // The flags of every byte (avx2/isa.h); each class straight from them.
  class Block {
   public:
    explicit Block(const char* p)
        : bytes_(_mm512_loadu_si512(p)), flags_(nibbleFlags(bytes_, kByLowNibble512, kByHighNibble512)) {}
    std::uint64_t whitespace() const { return withAny(flags_, kWhitespace512); }
    std::uint64_t quotes() const { return withAny(flags_, kQuotes512); }
    std::uint64_t colons() const { return withAny(flags_, kColons512); }
    std::uint64_t commas() const { return withAny(flags_, kCommas512); }
    std::uint64_t brackets() const { return withAny(flags_, kBrackets512); }
    std::uint64_t backslashes() const { return withAny(flags_, kBackslashes512); }
    std::uint64_t controls() const { return withAny(flags_, kControls512); }
    std::uint64_t separators() const { return withAny(flags_, kSeparators512); }
    bool anyHigh() const { return _mm512_movepi8_mask(bytes_) != 0; }
    std::uint64_t openings() const { return withAny(bytes_, kOpeningBit512); }
    std::uint64_t curlies() const { return withAny(bytes_, kCurlyBit512); }

   private:
    __m512i bytes_;
    __m512i flags_;
  };

  // The EscapeClasses (generic/strings.h) of the 64 bytes at `p`, by one more pair
  // of nibble lookups.
  static EscapeClasses escapeClasses(const char* p) {
    const __m512i flags = nibbleFlags(_mm512_loadu_si512(p), kEscapeByLowNibble512, kEscapeByHighNibble512);
    return {withAny(flags, kSimpleEscapes512), withAny(flags, kUs512), withAny(flags, kHexDigits512)};
  }

  // Grammar checks of blocks k to k + count - 1 (k a multiple of 8, count
  // up to 8), one block in each 64-bit lane of one register, with the
  // carries of Grammar; the lanes from count on hold what the batch held
  // before and count for nothing, and the carries come out of lane
  // count - 1.
  static constexpr std::size_t kLanes = 8;

  // Grammar::check of the blocks.
  template <std::size_t kBlocks>
  static bool checkLanes(const Batch<kBlocks>& b, std::size_t k, std::size_t count, Grammar& g) {
    __m512i names;
    const __m512i bad = laneFlaws(b, k, count, g, names);
    return _mm512_mask_test_epi64_mask(lanesBelow(count), bad, load(b.limit, k)) == 0;
  }

  // Grammar::flaws of the blocks, up to their limits, into bad[0..count),
  // and the first bytes of the member names directly inside the object
  // looked through into names[0..count); false when there is neither.
  template <std::size_t kBlocks>
  static bool flawsLanes(const Batch<kBlocks>& b, std::size_t k, std::size_t count, Grammar& g, std::uint64_t* bad,
                         std::uint64_t* names) {
    __m512i own;
    const __m512i limit = _mm512_maskz_mov_epi64(lanesBelow(count), load(b.limit, k));
    const __m512i flaws = _mm512_and_si512(laneFlaws(b, k, count, g, own), limit);
    // own & ownLevel & limit
    own = _mm512_ternarylogic_epi64(own, load(b.ownLevel, k), limit, 0x80);
    if (_mm512_test_epi64_mask(_mm512_or_si512(flaws, own), _mm512_or_si512(flaws, own)) == 0) return false;
    _mm512_store_si512(bad, flaws);
    _mm512_store_si512(names, own);
    return true;
  }

 private:
  static __m512i load(const std::uint64_t* bits, std::size_t k) { return _mm512_load_si512(bits + k); }
  static std::uint8_t lanesBelow(std::size_t count) { return static_cast<std::uint8_t>((1u << count) - 1); }

  // Grammar::flaws of the lanes, without limits; `names` gets the first
  // bytes of the member names.
  template <std::size_t kBlocks>
  [[gnu::always_inline]] static __m512i laneFlaws(const Batch<kBlocks>& b, std::size_t k, std::size_t count, Grammar& g,
                                                  __m512i& names) {
    const auto at = [k](const std::uint64_t* bits) { return load(bits, k); };
    const __m512i inString = at(b.inString), quotes = at(b.quotes), open = at(b.open);
    const __m512i ws = _mm512_andnot_si512(inString, at(b.ws));
    const __m512i colons = _mm512_andnot_si512(inString, at(b.colons));
    const __m512i commas = _mm512_andnot_si512(inString, at(b.commas));
    const __m512i stringStarts = _mm512_and_si512(quotes, inString);
    const __m512i close = _mm512_andnot_si512(open, at(b.brackets));
    const __m512i objectComma = _mm512_and_si512(commas, at(b.inObject));
    const __m512i c0 = follow<true>(_mm512_or_si512(open, colons), ws, count, g.code0.carry);
    const __m512i c1 =
        follow<true>(_mm512_or_si512(colons, _mm512_andnot_si512(objectComma, commas)), ws, count, g.code1.carry);
    const __m512i c2 = follow<true>(_mm512_or_si512(objectComma, at(b.openCurly)), ws, count, g.code2.carry);
    const __m512i some = _mm512_ternarylogic_epi64(c0, c1, c2, 0xFE);  // c0 | c1 | c2
    __m512i bad = at(b.bad);
    const __m512i values = _mm512_or_si512(open, at(b.scalarStarts));
    // (open | scalarStarts) & (c2 | ~(c0 | c1))
    bad = _mm512_or_si512(bad, _mm512_and_si512(values, _mm512_ternarylogic_epi64(c0, c1, c2, 0xAB)));
    bad = _mm512_or_si512(bad, _mm512_andnot_si512(some, stringStarts));
    bad = _mm512_or_si512(bad, _mm512_and_si512(commas, some));
    // close & some & ~(c0 & ~c1)
    bad = _mm512_or_si512(bad,
                          _mm512_and_si512(_mm512_and_si512(close, some), _mm512_ternarylogic_epi64(c0, c1, c1, 0xCF)));
    const __m512i runs = _mm512_ternarylogic_epi64(inString, quotes, ws, 0xFE);
    names = _mm512_and_si512(stringStarts, c2);
    const __m512i afterName = follow<false>(names, runs, count, g.afterName.carry);
    return _mm512_or_si512(bad, _mm512_xor_si512(afterName, colons));
  }

  // Follow (or, without the shift, RunEnds) on eight blocks: the lanes add
  // on their own, and the carries between them are found from each lane's
  // carry out and whether a carry in would run through it, as mask bits.
  // The carry out is lane count - 1's.
  template <bool kShift>
  [[gnu::always_inline]] static __m512i follow(__m512i ends, __m512i runs, std::size_t count, std::uint64_t& carry) {
    const __m512i a = kShift ? _mm512_slli_epi64(ends, 1) : ends;
    const __m512i sum = _mm512_add_epi64(a, runs);
    // The carry out of each lane, in its top bit: (a & runs) | ((a | runs) & ~sum);
    // with the shift, the bit shifted out goes to the next lane too.
    __m512i out = _mm512_ternarylogic_epi64(a, runs, sum, 0xD4);
    if (kShift) out = _mm512_or_si512(out, ends);
    const __m512i zero = _mm512_setzero_si512();
    const auto gen = static_cast<unsigned>(_mm512_cmpgt_epi64_mask(zero, out));
    const auto all =
        static_cast<unsigned>(_mm512_cmpeq_epi64_mask(sum, _mm512_ternarylogic_epi64(zero, zero, zero, 0xFF)));
    // An 8-bit addition finds the carry into each lane: lane i carries out
    // when it does by itself, or when a carry comes in and it is all ones.
    const unsigned total = gen + (gen | all) + static_cast<unsigned>(carry);
    const unsigned into = total ^ gen ^ (gen | all);
    carry = (into >> count) & 1;
    // Adding one where a carry comes in: subtracting all ones.
    const __m512i ones = _mm512_ternarylogic_epi64(zero, zero, zero, 0xFF);
    return _mm512_andnot_si512(runs, _mm512_mask_sub_epi64(sum, static_cast<std::uint8_t>(into), sum, ones));
  }

 public:
  // One compare for each of the four kinds of byte.
  struct Structure {
    std::uint64_t quotes, backslashes, open, close;
    explicit Structure(const char* p) {
      const __m512i v = _mm512_loadu_si512(p);
      // `[` `{`, and `]` `}`, differ only in bit 0x20.
      const __m512i folded = _mm512_or_si512(v, _mm512_set1_epi8(0x20));
      quotes = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"'));
      backslashes = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\'));
      open = _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('{'));
      close = _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('}'));
    }
  };
};

}  // namespace
}  // namespace packspan::json::simd
