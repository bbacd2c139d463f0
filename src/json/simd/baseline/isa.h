// The baseline instruction set's classification (Isa, generic/all_kernels.h),
// in plain C++ for every processor: each block's bits by one pass over its
// bytes and a table of classes, and the validating skip token by token. A
// generic kernel: include inside an instruction set's translation unit,
// after generic/all_kernels.h.
#pragma once

#include <cstdint>

#include "json/chars.h"

namespace packspan::json::simd {
namespace {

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

struct Baseline {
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

  static const char* findStringSpecial(const char* p, const char* end) { return findStringSpecialBytes(p, end); }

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
}  // namespace packspan::json::simd
