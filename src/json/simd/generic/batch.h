// The bits of a batch of blocks, between the two passes of the validating
// block loop. A generic kernel: include inside an instruction set's
// translation unit only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace packspan::json::simd {
namespace {

// One array for each kind of bit, so that an instruction set can check
// several blocks with one instruction per step. Whitespace, colons and
// commas are kept wherever they lie, and the grammar check takes out those
// inside strings, several blocks at a time where it can: the first pass,
// one block at a time, has less to do. No member initializers: a batch is not cleared
// at every call.
template <std::size_t kBlocks>
struct Batch {
  // From the first pass.
  alignas(64) std::uint64_t ws[kBlocks];            // also inside strings
  alignas(64) std::uint64_t brackets[kBlocks];      // outside strings
  alignas(64) std::uint64_t colons[kBlocks];        // also inside strings
  alignas(64) std::uint64_t commas[kBlocks];        // also inside strings
  alignas(64) std::uint64_t inString[kBlocks];      // from an opening quote up to the byte before its closing one
  alignas(64) std::uint64_t quotes[kBlocks];        // unescaped quotes
  alignas(64) std::uint64_t scalarStarts[kBlocks];  // first bytes of numbers and literals, and of anything out of place
  alignas(64) std::uint64_t bad[kBlocks];           // control characters in strings, bad escapes, numbers and literals
  alignas(64) std::uint64_t open[kBlocks];          // opening brackets
  alignas(64) std::uint64_t openCurly[kBlocks];     // `{` `}` from the first pass, `{` from the walk on
  // From the walk over the brackets.
  // The innermost container open at the byte is an object.
  alignas(64) std::uint64_t inObject[kBlocks];
  alignas(64) std::uint64_t limit[kBlocks];  // the bytes up to the value's end
  // The bytes directly inside the object whose members are looked through
  // (when they are).
  alignas(64) std::uint64_t ownLevel[kBlocks];
};

}  // namespace
}  // namespace packspan::json::simd
