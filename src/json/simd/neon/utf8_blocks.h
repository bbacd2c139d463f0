// The NEON instruction set's UTF-8 check (Isa::Utf8Blocks,
// generic/utf8_check.h), after Keiser and Lemire, "Validating UTF-8 In Less
// Than One Instruction Per Byte" (2021): every error that a byte shows with
// the byte before it is flagged by three vqtbl1q_u8 lookups, by the high and
// the low nibble of the byte before and by the high nibble of the byte
// itself; the errors of longer sequences come from the leads two and three
// bytes back, which say which bytes must be continuations. A block is four
// 16-byte registers in order. A generic kernel: include inside an
// instruction set's translation unit, after <arm_neon.h>.
#pragma once

#include <cstdint>

#include "json/simd/generic/utf8_nibbles.h"

namespace packspan::json::simd {
namespace {

namespace neon_utf8 {

// The three tables (generic/utf8_nibbles.h), and the bounds of the cut
// sequences at the end of 16 bytes.
struct Tables : Utf8Tables {
  // A byte above these starts a sequence longer than the bytes left, in
  // the last three places: from 0xF0 three from the end, from 0xE0 two,
  // from 0xC0 one; nowhere else (0xFF).
  std::uint8_t cutBelow[16] = {};
  constexpr Tables() {
    for (std::uint8_t& b : cutBelow) b = 0xFF;
    cutBelow[13] = 0xF0 - 1;
    cutBelow[14] = 0xE0 - 1;
    cutBelow[15] = 0xC0 - 1;
  }
};
constexpr Tables kTables;
}  // namespace neon_utf8

class NeonUtf8Blocks {
 public:
  NeonUtf8Blocks()
      : byHighBefore_(vld1q_u8(neon_utf8::kTables.byHighBefore)),
        byLowBefore_(vld1q_u8(neon_utf8::kTables.byLowBefore)),
        byHigh_(vld1q_u8(neon_utf8::kTables.byHigh)),
        before_(vdupq_n_u8(0)),
        cut_(before_),
        errors_(before_) {}

  void add(const char* p) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
    uint8x16_t v0 = vld1q_u8(bytes), v1 = vld1q_u8(bytes + 16), v2 = vld1q_u8(bytes + 32), v3 = vld1q_u8(bytes + 48);
    if (vmaxvq_u8(vorrq_u8(vorrq_u8(v0, v1), vorrq_u8(v2, v3))) < 0x80) {
      // All ASCII: only a sequence cut by the block before is wrong.
      errors_ = vorrq_u8(errors_, cut_);
      cut_ = vdupq_n_u8(0);
      return;
    }
    // Compilers would otherwise compute the errors before the test above,
    // for every block.
    asm volatile("" : "+w"(v0), "+w"(v1), "+w"(v2), "+w"(v3));
    const uint8x16_t found =
        vorrq_u8(vorrq_u8(errors(v0, before_), errors(v1, v0)), vorrq_u8(errors(v2, v1), errors(v3, v2)));
    errors_ = vorrq_u8(errors_, found);
    cut_ = vqsubq_u8(v3, vld1q_u8(neon_utf8::kTables.cutBelow));
    before_ = v3;
  }
  void end() { errors_ = vorrq_u8(errors_, cut_); }
  bool failed() const { return vmaxvq_u8(errors_) != 0; }

 private:
  // The errors of the 16 bytes `v`, the 16 before them being `before`: a
  // byte that is not zero is an error.
  uint8x16_t errors(uint8x16_t v, uint8x16_t before) const {
    const uint8x16_t back1 = vextq_u8(before, v, 15);
    const uint8x16_t back2 = vextq_u8(before, v, 14);
    const uint8x16_t back3 = vextq_u8(before, v, 13);
    const uint8x16_t pairs = vandq_u8(vandq_u8(vqtbl1q_u8(byLowBefore_, vandq_u8(back1, vdupq_n_u8(0x0F))),
                                               vqtbl1q_u8(byHighBefore_, vshrq_n_u8(back1, 4))),
                                      vqtbl1q_u8(byHigh_, vshrq_n_u8(v, 4)));
    // A byte two places after a three- or four-byte lead, or three after a
    // four-byte lead, must be a continuation, after a continuation.
    const uint8x16_t third = vqsubq_u8(back2, vdupq_n_u8(0xE0 - 0x80));
    const uint8x16_t fourth = vqsubq_u8(back3, vdupq_n_u8(0xF0 - 0x80));
    const uint8x16_t mustContinue = vandq_u8(vorrq_u8(third, fourth), vdupq_n_u8(0x80));
    return veorq_u8(mustContinue, pairs);
  }

  uint8x16_t byHighBefore_, byLowBefore_, byHigh_;
  uint8x16_t before_;  // the last 16 bytes that were not all ASCII
  uint8x16_t cut_;     // not zero where those end with a cut sequence
  uint8x16_t errors_;
};

}  // namespace
}  // namespace packspan::json::simd
