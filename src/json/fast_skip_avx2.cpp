// fastSkipValue's block loop built for AVX2: two 32-byte compares per
// character class, whitespace by one table lookup, and the in-string mask
// by one carry-less multiply. Everything below the target switch is
// compiled for those instructions; the standard headers are included above
// it, so none of their code is.
#include "json/fast_skip_avx2.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if PACKSPAN_HAVE_AVX2_SKIP

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,pclmul,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,pclmul,bmi,bmi2")
#endif

#include "json/fast_skip_blocks.h"

namespace packspan::json {
namespace {

// 32 bytes to compare with, kept in memory: load() hides the value from
// the compiler, which would otherwise build it anew from an immediate
// (three instructions) at every use.
struct alignas(32) Row {
  std::uint8_t bytes[32] = {};

  static constexpr Row repeat(std::uint8_t byte) {
    Row row;
    for (std::uint8_t& b : row.bytes) b = byte;
    return row;
  }
  // A table for _mm256_shuffle_epi8, which looks up each 16-byte lane.
  static constexpr Row lookup(const std::uint8_t (&table)[16]) {
    Row row;
    for (int i = 0; i < 32; ++i) row.bytes[i] = table[i % 16];
    return row;
  }
  __m256i load() const {
    __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
    asm("" : "+x"(v));
    return v;
  }
};

// The byte's low nibble picks the one whitespace byte it could be; bytes
// from 0x80 look up 0, which none of them equals.
constexpr std::uint8_t kNo = 0xFF;
constexpr std::uint8_t kSpaceByNibble[16] = {' ', kNo, kNo,  kNo, kNo, kNo,  kNo, kNo,
                                             kNo, '\t', '\n', kNo, kNo, '\r', kNo, kNo};
constexpr Row kQuote = Row::repeat('"'), kBackslash = Row::repeat('\\'), kColon = Row::repeat(':'),
              kComma = Row::repeat(','), kControlTop = Row::repeat(0x1F), kCaseBit = Row::repeat(0x20),
              kOpenCurly = Row::repeat('{'), kCloseCurly = Row::repeat('}'), kSpaces = Row::lookup(kSpaceByNibble);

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
  class Block {
   public:
    explicit Block(const char* p)
        : lo_(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))),
          hi_(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))) {}
    std::uint64_t quotes() const { return equal(kQuote); }
    std::uint64_t backslashes() const { return equal(kBackslash); }
    std::uint64_t colons() const { return equal(kColon); }
    std::uint64_t commas() const { return equal(kComma); }
    bool anyHigh() const { return _mm256_movemask_epi8(_mm256_or_si256(lo_, hi_)) != 0; }
    std::uint64_t controls() const {
      return bits(_mm256_cmpeq_epi8(_mm256_min_epu8(lo_, kControlTop.load()), lo_),
                  _mm256_cmpeq_epi8(_mm256_min_epu8(hi_, kControlTop.load()), hi_));
    }
    std::uint64_t whitespace() const {
      return bits(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(kSpaces.load(), lo_), lo_),
                  _mm256_cmpeq_epi8(_mm256_shuffle_epi8(kSpaces.load(), hi_), hi_));
    }
    // `[` `]` are `{` `}` without bit 0x20.
    std::uint64_t brackets() const {
      const __m256i lo = _mm256_or_si256(lo_, kCaseBit.load()), hi = _mm256_or_si256(hi_, kCaseBit.load());
      return bits(_mm256_or_si256(_mm256_cmpeq_epi8(lo, kOpenCurly.load()), _mm256_cmpeq_epi8(lo, kCloseCurly.load())),
                  _mm256_or_si256(_mm256_cmpeq_epi8(hi, kOpenCurly.load()), _mm256_cmpeq_epi8(hi, kCloseCurly.load())));
    }

   private:
    static std::uint64_t bits(__m256i low, __m256i high) {
      return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
             std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
    }
    std::uint64_t equal(const Row& row) const {
      return bits(_mm256_cmpeq_epi8(lo_, row.load()), _mm256_cmpeq_epi8(hi_, row.load()));
    }

    __m256i lo_, hi_;
  };

  // Multiplying by all ones without carries xors every bit into all the
  // bits above it.
  static std::uint64_t prefixXor(std::uint64_t x) {
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }

  // Grammar::check of blocks k to k + 3 (k a multiple of 4), one block in
  // each 64-bit lane.
  template <std::size_t kBlocks>
  static bool checkFour(const Batch<kBlocks>& b, std::size_t k, Grammar& g) {
    const auto at = [k](const std::uint64_t* bits) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(bits + k)); };
    const __m256i ws = at(b.ws), open = at(b.open), colons = at(b.colons), commas = at(b.commas);
    const __m256i stringStarts = at(b.stringStarts);
    const __m256i close = _mm256_andnot_si256(open, at(b.brackets));
    const __m256i objectComma = _mm256_and_si256(commas, at(b.inObject));
    const __m256i c0 = follow<true>(_mm256_or_si256(open, colons), ws, g.code0.carry);
    const __m256i c1 = follow<true>(_mm256_or_si256(colons, _mm256_andnot_si256(objectComma, commas)), ws, g.code1.carry);
    const __m256i c2 = follow<true>(_mm256_or_si256(objectComma, at(b.openCurly)), ws, g.code2.carry);
    const __m256i some = _mm256_or_si256(_mm256_or_si256(c0, c1), c2);
    __m256i bad = at(b.bad);
    const __m256i values = _mm256_or_si256(open, at(b.scalarStarts));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(_mm256_andnot_si256(c2, _mm256_or_si256(c0, c1)), values));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(some, stringStarts));
    bad = _mm256_or_si256(bad, _mm256_and_si256(commas, some));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(_mm256_andnot_si256(c1, c0), _mm256_and_si256(close, some)));
    const __m256i afterName = follow<false>(_mm256_and_si256(stringStarts, c2), at(b.runs), g.afterName.carry);
    bad = _mm256_or_si256(bad, _mm256_xor_si256(afterName, colons));
    return _mm256_testz_si256(bad, at(b.limit)) != 0;
  }

 private:
  // Follow (or, without the shift, RunEnds) on four blocks: the lanes add
  // on their own, and the carries between them are found from each lane's
  // carry out and whether a carry in would run through it.
  template <bool kShift>
  static __m256i follow(__m256i ends, __m256i runs, std::uint64_t& carry) {
    const __m256i a = kShift ? _mm256_slli_epi64(ends, 1) : ends;
    const __m256i sum = _mm256_add_epi64(a, runs);
    // The carry out of each lane, in its top bit; with the shift, the bit
    // shifted out goes to the next lane too.
    __m256i out = _mm256_or_si256(_mm256_and_si256(a, runs), _mm256_andnot_si256(sum, _mm256_or_si256(a, runs)));
    if (kShift) out = _mm256_or_si256(out, ends);
    const auto gen = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(out)));
    const auto all = static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(sum, _mm256_set1_epi64x(-1)))));
    // A 4-bit addition finds the carry into each lane: lane i carries out
    // when it does by itself, or when a carry comes in and it is all ones.
    const unsigned total = gen + (gen | all) + static_cast<unsigned>(carry);
    const unsigned into = (total ^ gen ^ (gen | all)) & 0xF;
    carry = (total >> 4) & 1;
    return _mm256_andnot_si256(runs, _mm256_add_epi64(sum, kLaneCarries[into].load()));
  }
};

}  // namespace

const char* skipContainerBlocksAvx2(const char* p, const char* end, const OpenContainers& open) {
  return skipContainerBlocks<Avx2>(p, end, open);
}

const char* copySkipContainerBlocksAvx2(CopyState& state) { return copySkipContainerBlocks<Avx2>(state); }

}  // namespace packspan::json

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // PACKSPAN_HAVE_AVX2_SKIP
