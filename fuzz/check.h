// Properties that a fuzz target asserts. A failed check aborts with its
// text and place: libFuzzer keeps the input as a crash, and the replay
// test fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/utf8.h"

namespace packspan::fuzz {

[[noreturn]] inline void checkFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace packspan::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::packspan::fuzz::checkFailed(#condition, __FILE__, __LINE__))

namespace packspan::fuzz {

// A reader error that reaches a caller: a fault inside `text`, whose
// message is UTF-8.
inline void checkError(const json::JsonError& error, std::string_view text) {
  FUZZ_CHECK(error.offset <= text.size());
  const std::string message = json::renderError(error, text);
  FUZZ_CHECK(json::findInvalidUtf8(message) == message.size());
}

}  // namespace packspan::fuzz
