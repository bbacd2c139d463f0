// The AVX2 instruction set's classification (Isa, generic/all_kernels.h): every
// byte's class by two table lookups, the classes in three bit planes, four
// blocks' grammar checked at once, and the in-string mask by one
// carry-less multiply. A generic kernel: include inside a translation unit
// whose target region has AVX2, PCLMUL, BMI1/2 and POPCNT, after
// <immintrin.h> and generic/all_kernels.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/simd/avx2/row.h"
#include "json/simd/avx2/utf8.h"
#include "json/simd/generic/batch.h"
#include "json/simd/generic/grammar.h"
#include "json/simd/generic/nibble_classes.h"
#include "json/simd/generic/strings.h"
#include "json/simd/sse2/string_scan.h"
#include "json/simd/sse2/utf8.h"

namespace packspan::json::simd {
namespace {

constexpr Row kByLowNibble = Row::lookup(kNibbles.byLow), kByHighNibble = Row::lookup(kNibbles.byHigh),
              kBelowTopBit = Row::repeat(0x7F), kControls = Row::repeat(kControlFlag);

constexpr Row kPlane0 = Row::repeat(kPlane0Flags), kPlane1 = Row::repeat(kPlane1Flags),
              kPlane2 = Row::repeat(kPlane2Flags);

// The classes of a block's bytes from its three planes.
struct Planes {
  std::uint64_t plane0 = 0, plane1 = 0, plane2 = 0;

  std::uint64_t whitespace() const { return plane0 & ~(plane1 | plane2); }
  std::uint64_t quotes() const { return plane1 & ~(plane0 | plane2); }
  std::uint64_t colons() const { return plane0 & plane1; }
  std::uint64_t commas() const { return plane2 & ~(plane0 | plane1); }
  std::uint64_t brackets() const { return plane0 & plane2; }
  std::uint64_t backslashes() const { return plane1 & plane2; }
  // Whitespace, quotes, colons, commas and brackets: every class but none
  // (000) and backslashes (110).
  std::uint64_t separators() const { return plane0 | (plane1 ^ plane2); }
};

constexpr EscapeNibbleTables kEscapeNibbles;
constexpr Row kEscapeByLowNibble = Row::lookup(kEscapeNibbles.byLow),
              kEscapeByHighNibble = Row::lookup(kEscapeNibbles.byHigh),
              kSimpleEscapes = Row::repeat(kSimpleEscapeFlags), kHexDigits = Row::repeat(kHexFlags),
              kUs = Row::repeat(kUFlag);

// Lane i holds 1 where bit i of the index is set.
struct alignas(32) LaneCarries {
  std::uint64_t lanes[4] = {};
  __m256i load() const { return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes)); }
};
struct LaneCarryTable {
  LaneCarries rows[16];
  constexpr LaneCarryTable() {
    for (unsigned i = 0; i < 16; ++i) {
      for (unsigned lane = 0; lane < 4; ++lane) rows[i].lanes[lane] = (i >> lane) & 1;
    }
  }
  const LaneCarries& operator[](unsigned i) const { return rows[i]; }
};
constexpr LaneCarryTable kLaneCarries;

struct Avx2 {
  static constexpr bool kBlocks = true;
  using Utf8Blocks = Avx2Utf8Blocks;

  // Three movemask pairs give the planes, from which every class but
  // control characters comes; those overlap whitespace and are rare, so a
  // block gets their pair only when it has some.
  class Block : public Planes {
   public:
    explicit Block(const char* p)
        : lo_(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))),
          hi_(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))),
          flagsLo_(flags(lo_)),
          flagsHi_(flags(hi_)) {
      plane0 = having(kPlane0);
      plane1 = having(kPlane1);
      plane2 = having(kPlane2);
    }
    std::uint64_t controls() const {
      if (_mm256_testz_si256(_mm256_or_si256(flagsLo_, flagsHi_), kControls.load()) != 0) return 0;
      return having(kControls);
    }
    bool anyHigh() const { return _mm256_testz_si256(_mm256_or_si256(lo_, hi_), kTopBit.load()) == 0; }

   private:
    static __m256i flags(__m256i v) { return lookupFlags(v, kByLowNibble, kByHighNibble); }
    std::uint64_t having(const Row& row) const { return withFlags(flagsLo_, flagsHi_, row); }

    __m256i lo_, hi_;
    __m256i flagsLo_, flagsHi_;
  };

  // The EscapeClasses of the 64 bytes at `p`, by two more nibble lookups.
  static EscapeClasses escapeClasses(const char* p) {
    const __m256i lo = escapeFlags(p), hi = escapeFlags(p + 32);
    return {withFlags(lo, hi, kSimpleEscapes), withFlags(lo, hi, kUs), withFlags(lo, hi, kHexDigits)};
  }

  // Two 32-byte compares for each of the four kinds of byte.
  struct Structure {
    std::uint64_t quotes, backslashes, open, close;
    explicit Structure(const char* p) {
      const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      // `[` `{`, and `]` `}`, differ only in bit 0x20.
      const __m256i caseBit = _mm256_set1_epi8(0x20);
      const __m256i loFolded = _mm256_or_si256(lo, caseBit);
      const __m256i hiFolded = _mm256_or_si256(hi, caseBit);
      const auto equal = [](__m256i a, __m256i b, char c) {
        const __m256i wanted = _mm256_set1_epi8(c);
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, wanted)))} |
               std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, wanted)))} << 32;
      };
      quotes = equal(lo, hi, '"');
      backslashes = equal(lo, hi, '\\');
      open = equal(loFolded, hiFolded, '{');
      close = equal(loFolded, hiFolded, '}');
    }
  };

  // Multiplying by all ones without carries xors every bit into all the
  // bits above it.
  static std::uint64_t prefixXor(std::uint64_t x) {
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }

  static int popcount(std::uint64_t x) { return __builtin_popcountll(x); }

  // The strings that the token-by-token reads pass over are short: SSE2's
  // 16 bytes at a time.
  static const char* findStringSpecial(const char* p, const char* end) { return sse2::findStringSpecial(p, end); }
  // The sequence-by-sequence check where the blocks do not serve: short
  // texts, and from a block that failed on.
  static std::size_t findInvalidUtf8(std::string_view text) { return sse2::findInvalidUtf8(text); }

  // Grammar checks of blocks k to k + count - 1 (k a multiple of 4, count
  // up to 4), one block in each 64-bit lane, with the carries of Grammar;
  // the lanes from count on hold what the batch held before and count for
  // nothing, and the carries come out of lane count - 1.
  static constexpr std::size_t kLanes = 4;

  // Grammar::check of the blocks.
  template <std::size_t kBlocks>
  static bool checkLanes(const Batch<kBlocks>& b, std::size_t k, std::size_t count, Grammar& g) {
    __m256i names;
    const __m256i bad = laneFlaws(b, k, count, g, names);
    return _mm256_testz_si256(_mm256_and_si256(bad, lanesBelow(count)), load(b.limit, k)) != 0;
  }

  // Grammar::flaws of the blocks, up to their limits, into bad[0..count),
  // and the first bytes of the member names directly inside the object
  // looked through into names[0..count); false when there is neither.
  template <std::size_t kBlocks>
  static bool flawsLanes(const Batch<kBlocks>& b, std::size_t k, std::size_t count, Grammar& g, std::uint64_t* bad,
                         std::uint64_t* names) {
    __m256i own;
    const __m256i limit = _mm256_and_si256(load(b.limit, k), lanesBelow(count));
    const __m256i flaws = _mm256_and_si256(laneFlaws(b, k, count, g, own), limit);
    own = _mm256_and_si256(own, _mm256_and_si256(load(b.ownLevel, k), limit));
    if (_mm256_testz_si256(_mm256_or_si256(flaws, own), _mm256_or_si256(flaws, own)) != 0) return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bad), flaws);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(names), own);
    return true;
  }

 private:
  static __m256i load(const std::uint64_t* bits, std::size_t k) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bits + k));
  }
  // All ones in the lanes below count.
  static __m256i lanesBelow(std::size_t count) {
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<long long>(count)), _mm256_setr_epi64x(0, 1, 2, 3));
  }

  // Grammar::flaws of the lanes, without limits; `names` gets the first
  // bytes of the member names.
  template <std::size_t kBlocks>
  [[gnu::always_inline]] static __m256i laneFlaws(const Batch<kBlocks>& b, std::size_t k, std::size_t count, Grammar& g,
                                                  __m256i& names) {
    const auto at = [k](const std::uint64_t* bits) { return load(bits, k); };
    const __m256i inString = at(b.inString), quotes = at(b.quotes);
    const __m256i ws = _mm256_andnot_si256(inString, at(b.ws)), open = at(b.open);
    const __m256i colons = _mm256_andnot_si256(inString, at(b.colons));
    const __m256i commas = _mm256_andnot_si256(inString, at(b.commas));
    const __m256i stringStarts = _mm256_and_si256(quotes, inString);
    const __m256i close = _mm256_andnot_si256(open, at(b.brackets));
    const __m256i objectComma = _mm256_and_si256(commas, at(b.inObject));
    const __m256i c0 = follow<true>(_mm256_or_si256(open, colons), ws, count, g.code0.carry);
    const __m256i c1 =
        follow<true>(_mm256_or_si256(colons, _mm256_andnot_si256(objectComma, commas)), ws, count, g.code1.carry);
    const __m256i c2 = follow<true>(_mm256_or_si256(objectComma, at(b.openCurly)), ws, count, g.code2.carry);
    const __m256i some = _mm256_or_si256(_mm256_or_si256(c0, c1), c2);
    __m256i bad = at(b.bad);
    const __m256i values = _mm256_or_si256(open, at(b.scalarStarts));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(_mm256_andnot_si256(c2, _mm256_or_si256(c0, c1)), values));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(some, stringStarts));
    bad = _mm256_or_si256(bad, _mm256_and_si256(commas, some));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(_mm256_andnot_si256(c1, c0), _mm256_and_si256(close, some)));
    const __m256i runs = _mm256_or_si256(_mm256_or_si256(inString, quotes), ws);
    names = _mm256_and_si256(stringStarts, c2);
    const __m256i afterName = follow<false>(names, runs, count, g.afterName.carry);
    return _mm256_or_si256(bad, _mm256_xor_si256(afterName, colons));
  }

  static __m256i escapeFlags(const char* half) {
    return lookupFlags(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(half)), kEscapeByLowNibble,
                       kEscapeByHighNibble);
  }
  // The bytes of the flags `lo`, `hi` with any of the flags of `row`:
  // adding 0x7F with saturation sets the top bit of every byte that is not
  // zero.
  static std::uint64_t withFlags(__m256i lo, __m256i hi, const Row& row) {
    return bits(_mm256_adds_epu8(_mm256_and_si256(lo, row.load()), kBelowTopBit.load()),
                _mm256_adds_epu8(_mm256_and_si256(hi, row.load()), kBelowTopBit.load()));
  }
  static std::uint64_t bits(__m256i low, __m256i high) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }

  // Follow (or, without the shift, RunEnds) on four blocks: the lanes add
  // on their own, and the carries between them are found from each lane's
  // carry out and whether a carry in would run through it. The carry out
  // is lane count - 1's.
  template <bool kShift>
  static __m256i follow(__m256i ends, __m256i runs, std::size_t count, std::uint64_t& carry) {
    const __m256i a = kShift ? _mm256_slli_epi64(ends, 1) : ends;
    const __m256i sum = _mm256_add_epi64(a, runs);
    // The carry out of each lane, in its top bit; with the shift, the bit
    // shifted out goes to the next lane too.
    __m256i out = _mm256_or_si256(_mm256_and_si256(a, runs), _mm256_andnot_si256(sum, _mm256_or_si256(a, runs)));
    if (kShift) out = _mm256_or_si256(out, ends);
    const auto gen = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(out)));
    const auto all =
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(sum, _mm256_set1_epi64x(-1)))));
    // A 4-bit addition finds the carry into each lane: lane i carries out
    // when it does by itself, or when a carry comes in and it is all ones.
    const unsigned total = gen + (gen | all) + static_cast<unsigned>(carry);
    const unsigned into = total ^ gen ^ (gen | all);
    carry = (into >> count) & 1;
    return _mm256_andnot_si256(runs, _mm256_add_epi64(sum, kLaneCarries[into & 0xF].load()));
  }
};

}  // namespace
}  // namespace packspan::json::simd
