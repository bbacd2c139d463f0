// Properties that a fuzz target asserts. A failed check aborts with its
// text and place: libFuzzer keeps the input as a crash, and the replay
// test fails.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace packspan::fuzz {

[[noreturn]] inline void checkFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace packspan::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::packspan::fuzz::checkFailed(#condition, __FILE__, __LINE__))
