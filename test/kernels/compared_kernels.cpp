/*
 * Gathers the kernel sets into one fixed list, built on first use and shared by both accessors.
 * Emulated kernels go in last, so their span is the list's tail.
 */
#include "compared_kernels.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace packspan::json::simd {

namespace {

struct Compared {
  std::array<const Kernels*, 8> kernels{};
  std::size_t count = 0;
  std::size_t emulatedFrom = 0;

  Compared() {
    bool realAvx512 = false;
    for (const Kernels* k : supportedKernels()) {
      kernels[count++] = k;
      realAvx512 = realAvx512 || std::string_view(k->name) == "avx512";
    }
    if (const Kernels* k = shiftedNeonKernels(); k != nullptr) kernels[count++] = k;
    emulatedFrom = count;
    // With the real avx512 present, the emulated one is left out; emulatedFrom then equals count
    // and the tail is empty.
    if (const Kernels* k = emulatedAvx512Kernels(); k != nullptr && !realAvx512) kernels[count++] = k;
  }
};

const Compared& compared() {
  static const Compared all;
  return all;
}

}  // namespace

std::span<const Kernels* const> comparedKernels() { return {compared().kernels.data(), compared().count}; }

std::span<const Kernels* const> emulatedKernels() {
  return std::span<const Kernels* const>(compared().kernels.data(), compared().count).subspan(compared().emulatedFrom);
}

}  // namespace packspan::json::simd
