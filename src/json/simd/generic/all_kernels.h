// Every generic kernel, and the table of them for one instruction set: for
// an instruction set's translation unit to include inside its target
// region, after kernel_headers.h. Every kernel has internal linkage, so
// that no copy compiled for one instruction set can stand in for another's.
#pragma once

#include "json/simd/generic/member_ends.h"
#include "json/simd/generic/utf8_check.h"
#include "json/simd/generic/validated_skip.h"
#include "json/simd/generic/validating_skip.h"
#include "json/simd/kernels.h"

namespace packspan::json::simd {
namespace {

// `Isa` provides Block (first_pass.h), Structure (validated_skip.h),
// prefixXor, popcount, kBlocks (validating_skip.h), findStringSpecial
// (strings.h) and, optionally, checkLanes and flawsLanes (grammar.h), escapeClasses
// (strings.h) and Utf8Blocks or findInvalidUtf8 (utf8_check.h).
template <class Isa>
constexpr Kernels kernelsFor(const char* name, const char* instructions) {
  return Kernels{
      .name = name,
      .instructions = instructions,
      .skipValue = skipValue<Isa>,
      .copySkipContainer = copySkipContainer<Isa>,
      .skipValidatedContainer = skipValidatedContainer<Isa>,
      .findMember = findMember<Isa>,
      .findInvalidUtf8 = checkUtf8<Isa>,
      .memberEnds = memberEnds<Isa>,
  };
}

}  // namespace
}  // namespace packspan::json::simd
