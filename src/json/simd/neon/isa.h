// The NEON instruction set's classification (Isa, generic/all_kernels.h),
// which every AArch64 processor has: a block is four 16-byte registers,
// loaded de-interleaved (register k holds bytes k, k + 4, k + 8, ...) so
// that four shift-inserts and one narrowing shift pack a byte mask of
// each into the block's 64 bits in order; every byte's class comes from
// two table lookups by its nibbles, and the classes from three bit planes;
// UTF-8 is checked in blocks too (utf8_blocks.h).
// The prefix xor of the in-string mask is a template argument: a
// carry-less multiply where the processor has one (kernels.cpp), shifts
// where not. A generic kernel: include inside an instruction set's
// translation unit, after <arm_neon.h>, neon/string_scan.h, neon/utf8.h
// and generic/all_kernels.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/simd/baseline/isa.h"
#include "json/simd/generic/nibble_classes.h"
#include "json/simd/generic/strings.h"
#include "json/simd/neon/string_scan.h"
#include "json/simd/neon/utf8.h"
#include "json/simd/neon/utf8_blocks.h"

namespace packspan::json::simd {
namespace {

// The classes, and after a backslash the bytes that escapes take, by
// vqtbl1q_u8 lookups of the nibble tables (generic/nibble_classes.h).
constexpr EscapeNibbleTables kNeonEscapes;

// 64 bytes, de-interleaved: byte 4i + k of the block is byte i of val[k].
using Quad = uint8x16x4_t;

inline Quad loadQuad(const char* p) { return vld4q_u8(reinterpret_cast<const std::uint8_t*>(p)); }

// The 64-bit mask of four byte masks (each byte 0x00 or 0xFF) of a Quad:
// each shift-insert keeps the top bits of one register and fills the rest
// from another, so that every byte ends with its four masks in a nibble,
// twice; the narrowing shift keeps one nibble of each byte, bit 4i + k
// from byte i of register k.
inline std::uint64_t maskOf(uint8x16_t m0, uint8x16_t m1, uint8x16_t m2, uint8x16_t m3) {
  const uint8x16_t m01 = vsriq_n_u8(m1, m0, 1);
  const uint8x16_t m23 = vsriq_n_u8(m3, m2, 1);
  const uint8x16_t all = vsriq_n_u8(m23, m01, 2);
  const uint8x16_t twice = vsriq_n_u8(all, all, 4);
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(twice), 4)), 0);
}

// The bytes of `q` equal to `c`.
inline std::uint64_t equalMask(const Quad& q, char c) {
  const uint8x16_t wanted = vdupq_n_u8(static_cast<std::uint8_t>(c));
  return maskOf(vceqq_u8(q.val[0], wanted), vceqq_u8(q.val[1], wanted), vceqq_u8(q.val[2], wanted),
                vceqq_u8(q.val[3], wanted));
}

// Each byte's flags from a pair of nibble tables.
inline uint8x16_t nibbleFlags(uint8x16_t v, uint8x16_t byLow, uint8x16_t byHigh) {
  return vandq_u8(vqtbl1q_u8(byLow, vandq_u8(v, vdupq_n_u8(0x0F))), vqtbl1q_u8(byHigh, vshrq_n_u8(v, 4)));
}

struct NeonFlags {
  uint8x16_t f[4];
  NeonFlags(const Quad& q, const NibbleRectangles& tables) {
    const uint8x16_t byLow = vld1q_u8(tables.byLow), byHigh = vld1q_u8(tables.byHigh);
    for (int k = 0; k < 4; ++k) f[k] = nibbleFlags(q.val[k], byLow, byHigh);
  }
  // The bytes with any of `flags`.
  std::uint64_t having(std::uint8_t flags) const {
    const uint8x16_t wanted = vdupq_n_u8(flags);
    return maskOf(vtstq_u8(f[0], wanted), vtstq_u8(f[1], wanted), vtstq_u8(f[2], wanted), vtstq_u8(f[3], wanted));
  }
  bool anyOf(std::uint8_t flags) const {
    const uint8x16_t any = vorrq_u8(vorrq_u8(f[0], f[1]), vorrq_u8(f[2], f[3]));
    return vmaxvq_u8(vandq_u8(any, vdupq_n_u8(flags))) != 0;
  }
};

// The prefix xor by shifts, for processors without the carry-less multiply.
struct ShiftedPrefixXor {
  static std::uint64_t of(std::uint64_t x) { return Baseline::prefixXor(x); }
};

template <class PrefixXor>
struct NeonWith {
  static constexpr bool kBlocks = true;
  using Utf8Blocks = NeonUtf8Blocks;

  // Three masks give the planes, from which every class but control
  // characters comes; those are rare, so a block gets their mask only when
  // it has some.
  class Block {
   public:
    explicit Block(const char* p) : bytes_(loadQuad(p)), flags_(bytes_, kNibbles) {
      plane0_ = flags_.having(kPlane0Flags);
      plane1_ = flags_.having(kPlane1Flags);
      plane2_ = flags_.having(kPlane2Flags);
    }
    std::uint64_t whitespace() const { return plane0_ & ~(plane1_ | plane2_); }
    std::uint64_t quotes() const { return plane1_ & ~(plane0_ | plane2_); }
    std::uint64_t colons() const { return plane0_ & plane1_; }
    std::uint64_t commas() const { return plane2_ & ~(plane0_ | plane1_); }
    std::uint64_t brackets() const { return plane0_ & plane2_; }
    std::uint64_t backslashes() const { return plane1_ & plane2_; }
    std::uint64_t controls() const {
      if (!flags_.anyOf(kControlFlag)) return 0;
      return flags_.having(kControlFlag);
    }
    bool anyHigh() const {
      const uint8x16_t any = vorrq_u8(vorrq_u8(bytes_.val[0], bytes_.val[1]), vorrq_u8(bytes_.val[2], bytes_.val[3]));
      return vmaxvq_u8(any) >= 0x80;
    }

   private:
    Quad bytes_;
    NeonFlags flags_;
    std::uint64_t plane0_ = 0, plane1_ = 0, plane2_ = 0;
  };

  // The EscapeClasses of the 64 bytes at `p`, by one more pair of nibble
  // lookups.
  static EscapeClasses escapeClasses(const char* p) {
    const NeonFlags flags(loadQuad(p), kNeonEscapes);
    return {flags.having(kSimpleEscapeFlags), flags.having(kUFlag), flags.having(kHexFlags)};
  }

  // One compare for each of the four kinds of byte, in each register.
  struct Structure {
    std::uint64_t quotes, backslashes, open, close;
    explicit Structure(const char* p) {
      const Quad q = loadQuad(p);
      // `[` `{`, and `]` `}`, differ only in bit 0x20.
      Quad folded;
      for (int k = 0; k < 4; ++k) folded.val[k] = vorrq_u8(q.val[k], vdupq_n_u8(0x20));
      quotes = equalMask(q, '"');
      backslashes = equalMask(q, '\\');
      open = equalMask(folded, '{');
      close = equalMask(folded, '}');
    }
  };

  static std::uint64_t prefixXor(std::uint64_t x) { return PrefixXor::of(x); }

  // One instruction (CNT) and a sum across the register.
  static int popcount(std::uint64_t x) { return __builtin_popcountll(x); }

  // The strings that the token-by-token reads pass over are short: 16
  // bytes at a time.
  static const char* findStringSpecial(const char* p, const char* end) { return neon::findStringSpecial(p, end); }
  // The sequence-by-sequence check where the blocks do not serve: short
  // texts, and from a block that failed on.
  static std::size_t findInvalidUtf8(std::string_view text) { return neon::findInvalidUtf8(text); }
};

}  // namespace
}  // namespace packspan::json::simd
