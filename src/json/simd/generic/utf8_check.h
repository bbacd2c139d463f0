// The UTF-8 check of a whole text by the instruction set's vectors, 64
// bytes at a time: `Isa::Utf8Blocks` flags every ill-formed sequence
// without saying where it lies, and the sequence-by-sequence check
// (json/utf8.h) finds the first one from the block where it was flagged.
// A generic kernel: include inside an instruction set's translation unit
// only.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "json/utf8.h"

namespace packspan::json::simd {
namespace {

// Whether the instruction set checks UTF-8 in blocks, by `Isa::Utf8Blocks`:
//   add(bytes): the next 64 bytes of the text, at `bytes`;
//   end(): the text ends after the last block added;
//   failed(): whether the bytes added so far are not well-formed UTF-8
//     (a sequence cut by the last block counts once end() says so, or the
//     next block does not complete it).
template <class Isa>
concept ChecksUtf8Blocks = requires(typename Isa::Utf8Blocks blocks, const char* bytes) {
  blocks.add(bytes);
  blocks.end();
  { blocks.failed() } -> std::same_as<bool>;
};

// Whether the instruction set has a sequence-by-sequence check of its own,
// `Isa::findInvalidUtf8(text)`: for want of Utf8Blocks, and where the
// blocks do not serve.
template <class Isa>
concept ChecksUtf8Sequences = requires(std::string_view text) {
  { Isa::findInvalidUtf8(text) } -> std::same_as<std::size_t>;
};

// findInvalidUtf8 (json/utf8.h) sequence by sequence: the instruction
// set's own where it has one.
template <class Isa>
std::size_t checkSequences(std::string_view text) {
  if constexpr (ChecksUtf8Sequences<Isa>) {
    return Isa::findInvalidUtf8(text);
  } else {
    return findInvalidUtf8(text);
  }
}

// checkSequences from block `from` on, everything before it being
// well-formed but for a sequence that it may cut: that sequence starts at
// the first byte of the three before `from` that is not a continuation
// byte, or, when there is none, at `from`.
template <class Isa>
std::size_t checkSequencesFrom(std::string_view text, std::size_t from) {
  std::size_t start = from >= 3 ? from - 3 : 0;
  while (start < from && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return start + checkSequences<Isa>(text.substr(start));
}

// findInvalidUtf8 for the instruction set.
template <class Isa>
std::size_t checkUtf8(std::string_view text) {
  if constexpr (!ChecksUtf8Blocks<Isa>) {
    return checkSequences<Isa>(text);
  } else {
    const std::size_t n = text.size();
    if (n < 64) return checkSequences<Isa>(text);  // no whole block
    typename Isa::Utf8Blocks blocks;
    std::size_t at = 0;
    for (; at + 64 <= n; at += 64) {
      blocks.add(text.data() + at);
      if (blocks.failed()) [[unlikely]] {
        return checkSequencesFrom<Isa>(text, at);
      }
    }
    if (at < n) {
      // The last bytes, followed by NULs: ASCII, which ends every sequence.
      alignas(64) char last[64] = {};
      std::memcpy(last, text.data() + at, n - at);
      blocks.add(last);
    }
    blocks.end();
    return blocks.failed() ? checkSequencesFrom<Isa>(text, at) : n;
  }
}

}  // namespace
}  // namespace packspan::json::simd
