// The kernels that the tests and fuzzers hold to the same answers: every
// instruction set that this processor has, best first, then those it lacks
// whose intrinsics the test build can emulate, and on AArch64 NEON's other
// prefix xor.
#pragma once

#include <span>

#include "json/simd/kernels.h"

namespace packspan::json::simd {

std::span<const Kernels* const> comparedKernels();

// The emulated kernels of the instruction sets that the processor lacks
// (in comparedKernels too); empty where the emulation is not installed.
std::span<const Kernels* const> emulatedKernels();

// The AVX-512 kernels over emulated intrinsics, or nothing where the
// emulation (SIMDe) is not installed.
const Kernels* emulatedAvx512Kernels();

// The NEON kernels with the prefix xor by shifts rather than the carry-less
// multiply, on AArch64; elsewhere nothing.
const Kernels* shiftedNeonKernels();

}  // namespace packspan::json::simd
