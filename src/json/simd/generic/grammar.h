// The grammar check of the validating block loop: what may follow what,
// on all tokens of a block at once. A generic kernel: include inside an
// instruction set's translation unit only.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "json/simd/generic/batch.h"
#include "json/simd/generic/carries.h"

namespace packspan::json::simd {
namespace {

// What may stand at a token depends on the token before it, coded in three
// bits that the Follow carries bring to each token's first byte. `{` `[`
// and numbers or literals may follow OpenArray, ArrayComma and Colon; a
// string anything but ValueEnd (after ObjectComma or OpenObject it is a
// member name); `,` only ValueEnd; `}` and `]` ValueEnd or an opening
// bracket. A `:` must follow exactly the member names.
enum class TokenCode : unsigned {
  ValueEnd = 0b000,  // a string's closing quote, a number's or literal's last byte, `}` or `]`
  OpenArray = 0b001,
  ArrayComma = 0b010,
  Colon = 0b011,
  ObjectComma = 0b100,
  OpenObject = 0b101,
};

constexpr bool codeBit(TokenCode code, unsigned bit) { return ((static_cast<unsigned>(code) >> bit) & 1) != 0; }

// Bit 0: after an opening bracket or a colon.
static_assert(codeBit(TokenCode::OpenArray, 0) && codeBit(TokenCode::OpenObject, 0) && codeBit(TokenCode::Colon, 0) &&
              !codeBit(TokenCode::ArrayComma, 0) && !codeBit(TokenCode::ObjectComma, 0));
// Bit 1: after a colon or an array's comma.
static_assert(codeBit(TokenCode::Colon, 1) && codeBit(TokenCode::ArrayComma, 1) && !codeBit(TokenCode::OpenArray, 1) &&
              !codeBit(TokenCode::OpenObject, 1) && !codeBit(TokenCode::ObjectComma, 1));
// Bit 2: a member name comes next.
static_assert(codeBit(TokenCode::OpenObject, 2) && codeBit(TokenCode::ObjectComma, 2) &&
              !codeBit(TokenCode::OpenArray, 2) && !codeBit(TokenCode::ArrayComma, 2) && !codeBit(TokenCode::Colon, 2));
// After the end of a value no bit is set.
static_assert(static_cast<unsigned>(TokenCode::ValueEnd) == 0);

// The check of a batch's blocks in order; the carries take the codes from
// one block to the next. An instruction set may check Isa::kLanes blocks at
// once (Isa::checkLanes, Isa::flawsLanes) with the same carries.
struct Grammar {
  Follow code0, code1, code2;  // the bits of the code
  RunEnds afterName;

  // The token at the start is checked as one after `before`.
  explicit Grammar(TokenCode before) {
    code0.carry = codeBit(before, 0);
    code1.carry = codeBit(before, 1);
    code2.carry = codeBit(before, 2);
  }

  // Whether block k is well-formed up to its limit. Every check puts its
  // failure bit at the later of the two tokens it relates (a number or
  // literal at its first byte), and a failure counts only up to the
  // value's last byte: bytes after the value never change the result.
  template <std::size_t kBlocks>
  [[gnu::always_inline]] bool check(const Batch<kBlocks>& b, std::size_t k) {
    std::uint64_t names = 0;
    return (flaws(b, k, names) & b.limit[k]) == 0;
  }

  // check's failure bits, before the limit; `names` gets the first bytes
  // of the member names, at every depth.
  template <std::size_t kBlocks>
  [[gnu::always_inline]] std::uint64_t flaws(const Batch<kBlocks>& b, std::size_t k, std::uint64_t& names) {
    const std::uint64_t inString = b.inString[k], quotes = b.quotes[k];
    const std::uint64_t ws = b.ws[k] & ~inString, colons = b.colons[k] & ~inString, commas = b.commas[k] & ~inString;
    const std::uint64_t stringStarts = quotes & inString;
    if ((b.brackets[k] | colons | commas | stringStarts | b.scalarStarts[k]) == 0) {
      return b.bad[k];  // nothing starts here: no carry changes
    }
    const std::uint64_t open = b.open[k], close = b.brackets[k] & ~open;
    // The first byte of every token gets the code of the token before it;
    // after the end of a value no bit is set.
    const std::uint64_t objectComma = commas & b.inObject[k];
    const std::uint64_t c0 = code0(open | colons, ws);
    const std::uint64_t c1 = code1(colons | (commas & ~objectComma), ws);
    const std::uint64_t c2 = code2(objectComma | b.openCurly[k], ws);
    const std::uint64_t some = c0 | c1 | c2;
    std::uint64_t bad = b.bad[k];
    bad |= (open | b.scalarStarts[k]) & (c2 | ~(c0 | c1));
    bad |= stringStarts & ~some;
    bad |= commas & some;
    bad |= close & some & ~(c0 & ~c1);  // the kind stack has checked `[}` and `{]`
    // A member name, its closing quote and the whitespace after it are one
    // run of bits: adding the name's first bit carries it to the next token.
    names = stringStarts & c2;
    bad |= afterName(names, inString | quotes | ws) ^ colons;
    return bad;
  }
};

// Whether the instruction set has its own check of Isa::kLanes blocks at
// once: checkLanes(b, k, count, g), Grammar::check of blocks k to
// k + count - 1 (k a multiple of kLanes, count up to kLanes), and
// flawsLanes(b, k, count, g, bad, names), their flaws up to their limits
// and their names directly inside the object looked through, false when
// all are none.
template <class Isa, std::size_t kBlocks>
concept ChecksLanes = requires(const Batch<kBlocks>& b, Grammar& g, std::uint64_t* bits) {
  { Isa::kLanes } -> std::convertible_to<std::size_t>;
  { Isa::checkLanes(b, std::size_t{0}, std::size_t{0}, g) } -> std::same_as<bool>;
  { Isa::flawsLanes(b, std::size_t{0}, std::size_t{0}, g, bits, bits) } -> std::same_as<bool>;
};

}  // namespace
}  // namespace packspan::json::simd
