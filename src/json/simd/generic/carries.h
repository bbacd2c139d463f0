// Additions whose carries run from one 64-bit block to the next. A generic
// kernel: include inside an instruction set's translation unit only.
#pragma once

#include <cstdint>

namespace packspan::json::simd {
namespace {

// a + b + carry (0 or 1); carry becomes the carry out. Callers make sure
// that a's bit 0 is clear when carry is set, so the carry can go into it.
inline std::uint64_t addWithCarry(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) {
  std::uint64_t sum = 0;
  carry = __builtin_add_overflow(a | carry, b, &sum) ? 1 : 0;
  return sum;
}

// The first token after each of `ends` (the last bytes of tokens),
// skipping the whitespace `ws`: adding a bit to a run of whitespace carries
// it to the run's end. The carry takes a position that falls off the block
// to the next one.
struct Follow {
  std::uint64_t carry = 0;
  std::uint64_t operator()(std::uint64_t ends, std::uint64_t ws) {
    const std::uint64_t next = addWithCarry(ends << 1, ws, carry) & ~ws;
    carry |= ends >> 63;
    return next;
  }
};

// For a bit at the start of each of some runs of `runs`, the byte after
// that run, the carry taking a run on into the next block.
struct RunEnds {
  std::uint64_t carry = 0;
  std::uint64_t operator()(std::uint64_t starts, std::uint64_t runs) {
    return addWithCarry(starts, runs, carry) & ~runs;
  }
};

}  // namespace
}  // namespace packspan::json::simd
