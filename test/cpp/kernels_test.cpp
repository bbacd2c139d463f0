// The choice of kernels: the best instruction set that the processor has
// runs, and the baseline is always there to compare with.
#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "json/simd/kernels.h"

namespace packspan::json::simd {
namespace {

TEST(Kernels, TheBestSupportedSetRunsAndTheBaselineComesLast) {
  const std::span<const Kernels* const> supported = supportedKernels();
  ASSERT_FALSE(supported.empty());
  EXPECT_EQ(&activeKernels(), supported.front());
  EXPECT_STREQ(supported.back()->name, "baseline");
  EXPECT_STREQ(supported.back()->instructions, "");
  // Every other set needs some instruction beyond the baseline: one that
  // named none would be chosen on any processor.
  for (const Kernels* kernels : supported.first(supported.size() - 1)) {
    EXPECT_NE(std::strlen(kernels->instructions), 0u) << kernels->name;
  }
}

}  // namespace
}  // namespace packspan::json::simd
