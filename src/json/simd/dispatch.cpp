// The one probe of the processor: which instruction sets it has, and which
// kernels run.
#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

#include "json/simd/kernels.h"

#if PACKSPAN_SIMD_AARCH64
#include <sys/auxv.h>
#endif

namespace packspan::json::simd {

#define PACKSPAN_DECLARE_KERNELS(name) extern const Kernels name##Kernels;
PACKSPAN_SIMD_IMPLEMENTATIONS(PACKSPAN_DECLARE_KERNELS)
#undef PACKSPAN_DECLARE_KERNELS

namespace {

// Whether the processor (and the system, for the wider registers) has the
// instruction of that target name. __builtin_cpu_supports takes only
// literals, hence the list; a name it lacks counts as missing.
bool has(std::string_view instruction) {
#if PACKSPAN_SIMD_X86_64
#define PACKSPAN_PROBE(feature) \
  if (instruction == feature) return __builtin_cpu_supports(feature);
  PACKSPAN_PROBE("sse2")
  PACKSPAN_PROBE("popcnt")
  PACKSPAN_PROBE("pclmul")
  PACKSPAN_PROBE("bmi")
  PACKSPAN_PROBE("bmi2")
  PACKSPAN_PROBE("avx2")
  PACKSPAN_PROBE("avx512f")
  PACKSPAN_PROBE("avx512bw")
  PACKSPAN_PROBE("avx512dq")
  PACKSPAN_PROBE("avx512vl")
  PACKSPAN_PROBE("avx512vbmi")
  PACKSPAN_PROBE("avx512vbmi2")
  PACKSPAN_PROBE("vpclmulqdq")
#undef PACKSPAN_PROBE
#endif
#if PACKSPAN_SIMD_AARCH64
  // The system's word for it, as every AArch64 processor has it.
  if (instruction == "neon") return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
#endif
  (void)instruction;
  return false;
}

bool runs(const Kernels& kernels) {
  for (std::string_view left = kernels.instructions; !left.empty();) {
    const std::size_t comma = left.find(',');
    if (!has(left.substr(0, comma))) return false;
    left = comma == std::string_view::npos ? std::string_view() : left.substr(comma + 1);
  }
  return true;
}

constexpr std::array kAll = {
#define PACKSPAN_LIST_KERNELS(name) &name##Kernels,
    PACKSPAN_SIMD_IMPLEMENTATIONS(PACKSPAN_LIST_KERNELS)
#undef PACKSPAN_LIST_KERNELS
};

struct Supported {
  std::array<const Kernels*, kAll.size()> kernels{};
  std::size_t count = 0;
  Supported() {
    for (const Kernels* k : kAll) {
      if (runs(*k)) kernels[count++] = k;
    }
  }
};

const Supported& supported() {
  static const Supported found;
  return found;
}

}  // namespace

namespace {

std::atomic<const Kernels*> chosen{nullptr};

}  // namespace

const Kernels& activeKernels() {
  const Kernels* kernels = chosen.load(std::memory_order_acquire);
  if (kernels != nullptr) return *kernels;
  const Kernels* expected = nullptr;
  // The best first; the baseline runs everywhere.
  chosen.compare_exchange_strong(expected, supported().kernels[0], std::memory_order_acq_rel);
  return *chosen.load(std::memory_order_acquire);
}

const Kernels* supportedKernelsNamed(std::string_view name) {
  for (const Kernels* kernels : supportedKernels()) {
    if (name == kernels->name) return kernels;
  }
  return nullptr;
}

bool chooseKernels(const Kernels& kernels) {
  const Kernels* expected = nullptr;
  return chosen.compare_exchange_strong(expected, &kernels, std::memory_order_acq_rel) || expected == &kernels;
}

std::span<const Kernels* const> supportedKernels() { return {supported().kernels.data(), supported().count}; }

}  // namespace packspan::json::simd
