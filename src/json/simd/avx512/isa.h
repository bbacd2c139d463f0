// The AVX-512 instruction set's classification (Isa, generic/all_kernels.h): a
// block is one 512-bit register, so one table lookup pair classifies all
// its bytes and each class comes out as a mask register, with no movemask
// to gather it. The rest (the grammar check of four blocks at once, the
// in-string mask, popcount, the UTF-8 check) is AVX2's. A generic kernel:
// include inside a translation unit whose target region has AVX-512 F and
// BW and what AVX2 needs, after <immintrin.h> and generic/all_kernels.h.
#pragma once

#include <cstdint>

#include "json/simd/avx2/isa.h"

namespace packspan::json::simd {
namespace {

// A table for _mm512_shuffle_epi8, which looks up each 16-byte lane.
struct alignas(64) LaneTable {
  std::uint8_t bytes[64] = {};

  static constexpr LaneTable of(const std::uint8_t (&table)[16]) {
    LaneTable t;
    for (int i = 0; i < 64; ++i) t.bytes[i] = table[i % 16];
    return t;
  }
  __m512i load() const { return _mm512_load_si512(bytes); }
};
constexpr LaneTable kByLowNibble512 = LaneTable::of(kNibbles.byLow), kByHighNibble512 = LaneTable::of(kNibbles.byHigh),
                    kEscapeByLowNibble512 = LaneTable::of(kEscapeNibbles.byLow),
                    kEscapeByHighNibble512 = LaneTable::of(kEscapeNibbles.byHigh);

// Each byte's flags from the tables by its low and by its high nibble.
inline __m512i nibbleFlags(__m512i v, const LaneTable& byLow, const LaneTable& byHigh) {
  const __m512i lowNibbles = _mm512_set1_epi8(0x0F);
  const __m512i low = _mm512_and_si512(v, lowNibbles);
  const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v, 4), lowNibbles);
  return _mm512_and_si512(_mm512_shuffle_epi8(byLow.load(), low), _mm512_shuffle_epi8(byHigh.load(), high));
}

// The bytes of `flags` with any of `wanted`.
inline std::uint64_t withAny(__m512i flags, std::uint8_t wanted) {
  return _mm512_test_epi8_mask(flags, _mm512_set1_epi8(static_cast<char>(wanted)));
}

struct Avx512 : Avx2 {
  // The flags of every byte (avx2/isa.h), then one test for each plane.
  class Block : public Planes {
   public:
    explicit Block(const char* p)
        : bytes_(_mm512_loadu_si512(p)), flags_(nibbleFlags(bytes_, kByLowNibble512, kByHighNibble512)) {
      plane0 = having(kPlane0Flags);
      plane1 = having(kPlane1Flags);
      plane2 = having(kPlane2Flags);
    }
    std::uint64_t controls() const { return having(kControlFlag); }
    bool anyHigh() const { return _mm512_movepi8_mask(bytes_) != 0; }

   private:
    std::uint64_t having(std::uint8_t flags) const { return withAny(flags_, flags); }

    __m512i bytes_;
    __m512i flags_;
  };

  // The EscapeClasses (generic/strings.h) of the 64 bytes at `p`, by one more pair
  // of nibble lookups.
  static EscapeClasses escapeClasses(const char* p) {
    const __m512i flags = nibbleFlags(_mm512_loadu_si512(p), kEscapeByLowNibble512, kEscapeByHighNibble512);
    return {withAny(flags, kSimpleEscapeFlags), withAny(flags, kUFlag), withAny(flags, kHexFlags)};
  }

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
