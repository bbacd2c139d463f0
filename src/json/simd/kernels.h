// The reading kernels, one set for each instruction set. The loops are
// generic (generic/), written once over an `Isa` that classifies the
// bytes (generic/all_kernels.h says what it provides); each instruction
// set has a folder (baseline/, sse2/, avx2/, avx512/, neon/) with its Isa in
// isa.h and the translation unit that compiles the loops for it,
// kernels.cpp, which declares the instructions it needs; dispatch.cpp
// probes the processor once and chooses the best set it can run.
//
// Adding an instruction set NAME: a folder NAME/ with isa.h, the Isa, and
// kernels.cpp, which includes generic/kernel_headers.h (and any other
// header of external linkage that its Isa uses), then, in its target
// region (generic/target.h), generic/all_kernels.h and NAME/isa.h, and
// defines `NAMEKernels` by kernelsFor<Isa>; NAME in the list below; and,
// if the probe lacks an instruction it names, that instruction in
// dispatch.cpp's list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PACKSPAN_SIMD_X86_64 1
#else
#define PACKSPAN_SIMD_X86_64 0
#endif

#if defined(__aarch64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define PACKSPAN_SIMD_AARCH64 1
#else
#define PACKSPAN_SIMD_AARCH64 0
#endif

// The instruction sets, best first.
#if PACKSPAN_SIMD_X86_64
#define PACKSPAN_SIMD_IMPLEMENTATIONS(X) X(avx512) X(avx2) X(sse2) X(baseline)
#elif PACKSPAN_SIMD_AARCH64
#define PACKSPAN_SIMD_IMPLEMENTATIONS(X) X(neon) X(baseline)
#else
#define PACKSPAN_SIMD_IMPLEMENTATIONS(X) X(baseline)
#endif

namespace packspan::json {

// What a member search (fastFindMember, json/fast_skip.h) found on the way.
struct MemberSearch {
  bool closed = false;                // the object ended before any candidate
  const char* utf8Checked = nullptr;  // [p, utf8Checked) is checked, at most up to the answer
  const char* badUtf8 = nullptr;      // the first ill-formed sequence there, or nullptr
};

}  // namespace packspan::json

namespace packspan::json::simd {

struct Kernels {
  const char* name;
  // The instructions beyond the baseline, as the compiler's target
  // attribute names them ("avx2,pclmul"); empty for none.
  const char* instructions;
  // fastSkipValue, fastCopySkipContainer, skipValidatedContainer and
  // fastFindMember (json/fast_skip.h) for this instruction set.
  const char* (*skipValue)(const char* p, const char* end);
  const char* (*copySkipContainer)(const char* from, char* to, std::size_t size, std::size_t copied, std::size_t ahead,
                                   std::size_t* ascii);
  std::size_t (*skipValidatedContainer)(std::string_view text, std::size_t pos);
  const char* (*findMember)(const char* p, const char* end, std::string_view key, MemberSearch& search);
  // findInvalidUtf8 (json/utf8.h) for this instruction set.
  std::size_t (*findInvalidUtf8)(std::string_view text);
  // fastMemberEnds (json/member_ends.h) for this instruction set.
  const char* (*memberEnds)(const char* p, const char* end, std::vector<std::uint32_t>& marks);
};

// The kernels that the readers use: those chosen by chooseKernels, else
// those of the best instruction set that this processor has. The readers
// keep what the first call gives them.
const Kernels& activeKernels();

// The kernels of the instruction set of that name ("baseline", "avx2"...)
// if this processor has it, else nullptr.
const Kernels* supportedKernelsNamed(std::string_view name);

// Makes `kernels` (one of supportedKernels()) the ones activeKernels()
// gives. Only before its first call: false when it has already given
// others.
bool chooseKernels(const Kernels& kernels);

// The kernels of every instruction set that this processor has, best first:
// for tests and fuzzers to compare.
std::span<const Kernels* const> supportedKernels();

}  // namespace packspan::json::simd
