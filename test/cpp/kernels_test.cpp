// The choice of kernels: the best instruction set that the processor has
// runs, and the plain C++ baseline is always there to compare with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "compared_kernels.h"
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

TEST(Kernels, SetsAreFoundByNameAndTheChoiceHoldsOnceMade) {
  for (const Kernels* kernels : supportedKernels()) EXPECT_EQ(supportedKernelsNamed(kernels->name), kernels);
    // Each architecture's sets are unknown on the other.
#if PACKSPAN_SIMD_AARCH64
  constexpr std::string_view kOtherArchitecture = "avx2";
#else
  constexpr std::string_view kOtherArchitecture = "neon";
#endif
  for (const std::string_view unknown : {std::string_view(""), std::string_view("AVX2"), std::string_view("avx2 "),
                                         std::string_view("NEON"), kOtherArchitecture, std::string_view("avx1024")}) {
    EXPECT_EQ(supportedKernelsNamed(unknown), nullptr) << unknown;
  }
  // The readers have used the active set already: choosing it again holds,
  // choosing another does not.
  const Kernels& active = activeKernels();
  EXPECT_TRUE(chooseKernels(active));
  for (const Kernels* kernels : supportedKernels()) EXPECT_EQ(chooseKernels(*kernels), kernels == &active);
  EXPECT_EQ(&activeKernels(), &active);
}

// Every x86-64 processor runs SSE2, so the tests and fuzzers compare its
// kernels and the plain C++ baseline's, which other processors run, there.
TEST(Kernels, Sse2AndThePlainBaselineAreComparedOnEveryX86Processor) {
#if PACKSPAN_SIMD_X86_64
  const std::span<const Kernels* const> supported = supportedKernels();
  ASSERT_GE(supported.size(), 2u);
  EXPECT_STREQ(supported[supported.size() - 2]->name, "sse2");
  EXPECT_STREQ(supported.back()->name, "baseline");
  const std::span<const Kernels* const> compared = comparedKernels();
  for (const char* name : {"sse2", "baseline"}) {
    EXPECT_TRUE(std::any_of(compared.begin(), compared.end(), [&](const Kernels* k) {
      return std::strcmp(k->name, name) == 0;
    })) << name;
  }
#else
  GTEST_SKIP() << "not x86-64";
#endif
}

// Every AArch64 processor runs NEON, so it is chosen there, and the tests
// and fuzzers compare it with the plain C++ baseline, also with the prefix
// xor by shifts that processors without the carry-less multiply use.
TEST(Kernels, NeonIsChosenAndComparedOnEveryArm64Processor) {
#if PACKSPAN_SIMD_AARCH64
  const std::span<const Kernels* const> supported = supportedKernels();
  ASSERT_EQ(supported.size(), 2u);
  EXPECT_STREQ(supported.front()->name, "neon");
  EXPECT_EQ(&activeKernels(), supported.front());
  std::vector<std::string_view> compared;
  for (const Kernels* k : comparedKernels()) compared.emplace_back(k->name);
  EXPECT_EQ(compared, (std::vector<std::string_view>{"neon", "baseline", "neon (shifted prefix xor)"}));
#else
  GTEST_SKIP() << "not AArch64";
#endif
}

// AVX-512 is among the kernels compared, run or emulated, wherever the
// emulation is installed: a table entry the processor cannot run is still
// held to the others' answers.
TEST(Kernels, Avx512IsComparedOnEveryX86Processor) {
#if PACKSPAN_SIMD_X86_64
  const bool runs = std::any_of(supportedKernels().begin(), supportedKernels().end(),
                                [](const Kernels* k) { return std::strcmp(k->name, "avx512") == 0; });
  if (!runs && emulatedAvx512Kernels() == nullptr) GTEST_SKIP() << "no AVX-512, and no emulation installed";
  const std::span<const Kernels* const> compared = comparedKernels();
  const auto avx512 = std::find_if(compared.begin(), compared.end(),
                                   [](const Kernels* k) { return std::strncmp(k->name, "avx512", 6) == 0; });
  ASSERT_NE(avx512, compared.end());
  EXPECT_EQ(std::string_view((*avx512)->name) == "avx512", runs);
  EXPECT_EQ(emulatedKernels().size(), runs ? 0u : 1u);
#else
  GTEST_SKIP() << "not x86-64";
#endif
}

}  // namespace
}  // namespace packspan::json::simd
