// The iteration over a value's text 64 bytes at a time that every block
// loop shares. A generic kernel: include inside an instruction set's
// translation unit only.
#pragma once

#include <cstddef>
#include <cstring>

namespace packspan::json::simd {
namespace {

// Hands the blocks of [p, end) to `policy`, in batches, and returns its
// answer. The text has no padding: the last bytes are handed over in a
// copy with whitespace after them, which ends nothing still open.
//
//   policy.take(block, bytes, end, source): the 64 bytes of the block at
//     `block` lie at `bytes`; whether the batch is done (full, or the
//     answer known);
//   policy.settle(answer): after a batch, whether the answer is known, and
//     then `answer`;
//   policy.unfinished(end): the answer when the text ends first.
//
// `source` (text_source.h) makes sure that the bytes are there before
// they are read.
template <class Policy, class Source>
[[gnu::always_inline]] inline const char* forEachBlock(const char* p, const char* end, Policy& policy, Source& source) {
  alignas(64) char tail[64];
  const char* const last = p + (end - p) / 64 * 64;
  for (const char* block = p; block < end;) {
    bool done = false;
    while (block != last) {
      // The block, and the five bytes after it that an escape or a literal
      // at its end may need.
      source.ensure(block, 64 + 8);
      done = policy.take(block, block, end, source);
      block += 64;
      if (done) break;
    }
    if (!done && block != end) {
      const auto left = static_cast<std::size_t>(end - block);
      source.ensure(block, 64 + 8);
      std::memcpy(tail, block, left);
      std::memset(tail + left, ' ', 64 - left);
      policy.take(block, tail, end, source);
      block = end;
    }
    const char* answer = nullptr;
    if (policy.settle(answer)) return answer;
  }
  return policy.unfinished(end);
}

}  // namespace
}  // namespace packspan::json::simd
