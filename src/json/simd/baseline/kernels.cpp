// The kernels for the baseline instruction set (isa.h): plain C++, which
// every processor runs.
#include "json/simd/generic/kernel_headers.h"

#include "json/simd/baseline/isa.h"
#include "json/simd/generic/all_kernels.h"

namespace packspan::json::simd {

extern const Kernels baselineKernels;
const Kernels baselineKernels = kernelsFor<Baseline>("baseline", "");

}  // namespace packspan::json::simd
