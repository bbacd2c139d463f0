// Every generic kernel, and the table of them for one instruction set: the
// one include of an instruction set's translation unit, inside its target
// region.
#pragma once

#include "json/simd/kernels.h"
#include "json/simd/validated_skip.h"
#include "json/simd/validating_skip.h"

namespace packspan::json::simd {
namespace {

// `Isa` provides Block (first_pass.h), Structure (validated_skip.h),
// prefixXor, popcount, kBlocks (validating_skip.h) and, optionally,
// checkFour (grammar.h).
template <class Isa>
constexpr Kernels kernelsFor(const char* name, const char* instructions) {
  return Kernels{name, instructions, skipValue<Isa>, copySkipContainer<Isa>, skipValidatedValue<Isa>};
}

}  // namespace
}  // namespace packspan::json::simd
