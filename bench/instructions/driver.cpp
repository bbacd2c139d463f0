// Runs one reading kernel over a document, for bench/instructions.js:
//   driver KERNELS OPERATION FILE [--time N | --marked]
// KERNELS: an instruction set ("baseline", "avx2", "avx512"...).
// OPERATION: find, the member search for the latest version's name from
// the first name of "versions" on (a late key); skip, the validating skip
// of the whole document in place; validate, the validating skip with the
// copy that a package's construction makes; versions, the validating skip
// of the value of "versions" alone; members, the own members of that value
// found in one pass (fastMemberEnds); choice, the whole index of the
// document for a choice (package/choice_index.h, `time` included).
// --time N: the median nanoseconds of N runs. --marked: one run between a
// SIGUSR1 and a SIGUSR2, for the stepper to count, and between two toggles
// of callgrind's collection (after one run unmarked, so that nothing done
// once is counted). Prints "bytes B" (the bytes the
// operation reads) and, with --time, "ns T".
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "json/fast_skip.h"
#include "json/locate.h"
#include "json/simd/kernels.h"
#include "package/choice_index.h"

namespace {

using namespace packspan::json;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "driver: %s\n", what);
  std::exit(2);
}

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read the file");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t valueAt(std::string_view text, const PathKeys& keys) {
  const Lookup found = locateValue(text, keys);
  if (!found.ok() || !found.value().has_value()) fail("the document lacks versions or dist-tags.latest");
  return found.value()->begin;
}

volatile std::uintptr_t sink;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) fail("usage: driver KERNELS find|skip|validate|versions|members|choice FILE [--time N | --marked]");
  const simd::Kernels* kernels = simd::supportedKernelsNamed(argv[1]);
  if (kernels == nullptr) fail("this processor lacks those kernels");
  if (!simd::chooseKernels(*kernels)) fail("the kernels were chosen already");
  const std::string_view op = argv[2];
  const std::string text = readFile(argv[3]);
  const bool marked = argc > 4 && std::strcmp(argv[4], "--marked") == 0;
  const int runs = argc > 5 && std::strcmp(argv[4], "--time") == 0 ? std::atoi(argv[5]) : 0;

  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* from = begin;
  std::string key;
  if (op == "find") {
    const std::size_t latest = valueAt(text, {"dist-tags", "latest"});
    const std::size_t close = text.find('"', latest + 1);
    key = text.substr(latest + 1, close - latest - 1);
    from = begin + text.find('"', valueAt(text, {"versions"}));
  } else if (op == "versions" || op == "members") {
    from = begin + valueAt(text, {"versions"});
    if (*from != '{') fail("the document's versions is not an object");
  } else if (op != "skip" && op != "validate" && op != "choice") {
    fail("unknown operation");
  }
  std::vector<std::uint32_t> marks;
  std::vector<char> copy(text.size());
  std::memset(copy.data(), 0, copy.size());  // no page faults in what is counted or timed
  copy[0] = text[0];

  // The bytes read, or 0 when the kernel rejects or finds nothing.
  const auto once = [&]() -> std::size_t {
    if (op == "find") {
      MemberSearch search;
      const char* at = kernels->findMember(from, end, key, search);
      return at == nullptr || search.closed ? 0 : static_cast<std::size_t>(at - from);
    }
    if (op == "skip") {
      const char* after = kernels->skipValue(begin, end);
      return after == nullptr ? 0 : text.size();
    }
    if (op == "versions") {
      const char* after = kernels->skipValue(from, end);
      return after == nullptr ? 0 : static_cast<std::size_t>(after - from);
    }
    if (op == "members") {
      marks.clear();
      const char* after = kernels->memberEnds(from, end, marks);
      return after == nullptr ? 0 : static_cast<std::size_t>(after - from);
    }
    if (op == "choice") {
      const auto index = packspan::package::indexForChoice(text, {.times = true});
      return index.ok() ? text.size() : 0;
    }
    std::size_t ascii = 0;
    const char* after = kernels->copySkipContainer(begin, copy.data(), text.size(), 1, kCopyAhead, &ascii);
    sink = ascii;
    return after == nullptr ? 0 : text.size();
  };

  const std::size_t bytes = once();
  if (bytes == 0) fail("the kernel rejected the document or did not find the key");
  std::printf("bytes %zu\n", bytes);
  if (marked) {
    std::signal(SIGUSR1, SIG_IGN);
    std::signal(SIGUSR2, SIG_IGN);
    std::raise(SIGUSR1);
    CALLGRIND_TOGGLE_COLLECT;
    sink = once();
    CALLGRIND_TOGGLE_COLLECT;
    std::raise(SIGUSR2);
  }
  if (runs > 0) {
    std::vector<double> ns;
    for (int i = 0; i < runs; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      sink = once();
      ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    std::nth_element(ns.begin(), ns.begin() + ns.size() / 2, ns.end());
    std::printf("ns %.0f\n", ns[ns.size() / 2]);
  }
  return 0;
}
