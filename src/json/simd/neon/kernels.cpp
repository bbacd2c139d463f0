// The kernels for NEON (isa.h), which every AArch64 processor has, so the
// compiler may use it anywhere. The 64-bit carry-less multiply (PMULL) is
// optional: the prefix xor uses it where the system says the processor
// has it, and shifts where not.
#include "json/simd/kernels.h"

#if PACKSPAN_SIMD_AARCH64

#include <arm_neon.h>
#include <sys/auxv.h>

#include "json/simd/generic/kernel_headers.h"
#include "json/simd/generic/target.h"
#include "json/simd/neon/string_scan.h"
#include "json/simd/neon/utf8.h"

namespace packspan::json::simd {
namespace {

// Read once, when the library loads; the kernels only read it.
const bool kHasPmull = (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;

}  // namespace
}  // namespace packspan::json::simd

// The region may use PMULL, for the multiply below; it runs only where
// kHasPmull says the processor has it, and no other code of the region uses
// the instructions of that extension (AES and PMULL), which compilers emit
// only for their intrinsics.
#if defined(__clang__)
#define PACKSPAN_NEON_PMULL_TARGET "aes"
#else
#define PACKSPAN_NEON_PMULL_TARGET "+crypto"
#endif
PACKSPAN_TARGET_BEGIN(PACKSPAN_NEON_PMULL_TARGET)

#include "json/simd/generic/all_kernels.h"
#include "json/simd/neon/isa.h"

namespace packspan::json::simd {
namespace {

// Multiplying by all ones without carries xors every bit into all the bits
// above it.
struct CarrylessPrefixXor {
  static std::uint64_t of(std::uint64_t x) {
    if (kHasPmull) [[likely]] {
      return vgetq_lane_u64(vreinterpretq_u64_p128(vmull_p64(x, ~std::uint64_t{0})), 0);
    }
    return ShiftedPrefixXor::of(x);
  }
};

}  // namespace

extern const Kernels neonKernels;
const Kernels neonKernels = kernelsFor<NeonWith<CarrylessPrefixXor>>("neon", "neon");

}  // namespace packspan::json::simd

PACKSPAN_TARGET_END

#endif  // PACKSPAN_SIMD_AARCH64
