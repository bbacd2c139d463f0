// Where the text that a block loop reads comes from: the caller's bytes as
// they are (InPlace), or a copy that the loop makes as it goes (CopyAhead).
// A generic kernel: include inside an instruction set's translation unit
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "json/simd/generic/utf8_check.h"

namespace packspan::json::simd {
namespace {

// The text is there already.
struct InPlace {
  template <class Block>
  void saw(const Block& /*block*/, const char* /*at*/) {}
  void ensure(const char* /*at*/, std::size_t /*bytes*/) {}
  void finish() {}
  const char* copiedEnd(const char* end) const { return end; }
};

// The text is there already, and its UTF-8 is checked as the blocks are
// read: only each run of blocks that hold a byte from 0x80 on, once the
// block after it is all ASCII, so that no sequence spans two runs.
template <class Isa>
struct InPlaceCheckingUtf8 : InPlace {
  const char* pending = nullptr;  // the first block of the run not yet checked
  const char* bad = nullptr;      // the first ill-formed sequence found

  template <class Block>
  void saw(const Block& block, const char* at) {
    if (block.anyHigh()) {
      if (pending == nullptr) pending = at;
    } else if (pending != nullptr) {
      check(at);
    }
  }

 private:
  __attribute__((noinline)) void check(const char* to) {
    if (bad == nullptr) {
      const auto n = static_cast<std::size_t>(to - pending);
      const std::size_t at = checkUtf8<Isa>(std::string_view(pending, n));
      if (at < n) bad = pending + at;
    }
    pending = nullptr;
  }
};

// A copy being made as the blocks are read: to[.. copied) holds the bytes
// of from[.. copied - to).
struct CopyState {
  const char* from;
  char* to;
  char* copied;
  const char* end;    // the end of the copy
  std::size_t ahead;  // how many bytes past what the reading needs to copy at a time
  const char* high;   // the first block read that holds a byte from 0x80 on, or nullptr
};

// The text is copied from the caller's bytes a few kilobytes ahead of the
// reading, so that the bytes come in from memory once, while the checks
// run, and every check reads the copy: what is checked is what is kept,
// even if the caller's bytes change meanwhile.
struct CopyAhead {
  CopyState& state;

  // Notes the first block read, at `at`, that is not all ASCII: the bytes
  // before it need no check of their UTF-8.
  template <class Block>
  void saw(const Block& block, const char* at) {
    if (block.anyHigh() && state.high == nullptr) state.high = at;
  }

  // How far ahead of the reading the caller's bytes, and where they go, are
  // asked for: the memory's latency hides behind the reading of the bytes
  // before them.
  static constexpr std::size_t kPrefetchAhead = 16384;

  // Copies at least the `bytes` bytes from `at` on that lie before the
  // end; `at` never lies past what is copied. Called for every block.
  void ensure(const char* at, std::size_t bytes) {
    // Near the end the addresses asked for lie past it, of no use and of
    // no harm (a prefetch never faults), which costs less than a test: they
    // are made as integers, as they may lie outside the buffers.
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(at) + kPrefetchAhead;
    __builtin_prefetch(
        address(ahead - reinterpret_cast<std::uintptr_t>(state.to) + reinterpret_cast<std::uintptr_t>(state.from)), 0);
    __builtin_prefetch(address(ahead), 1);
    if (bytes <= static_cast<std::size_t>(state.copied - at)) return;
    more(at, bytes);
  }
  // Copies the rest.
  void finish() { copy(static_cast<std::size_t>(state.end - state.copied)); }
  const char* copiedEnd(const char* /*end*/) const { return state.copied; }

 private:
  static const char* address(std::uintptr_t a) { return reinterpret_cast<const char*>(a); }

  // Copies `state.ahead` bytes more than asked for, or up to the end; out
  // of line, as most blocks need no copying.
  __attribute__((noinline)) void more(const char* at, std::size_t bytes) {
    if (state.copied == state.end) return;
    const auto have = static_cast<std::size_t>(state.copied - at);
    const auto left = static_cast<std::size_t>(state.end - state.copied);
    const std::size_t want = bytes - have + state.ahead;
    copy(want < left ? want : left);
  }
  void copy(std::size_t n) {
    if (n == 0) return;
    std::memcpy(state.copied, state.from + (state.copied - state.to), n);
    state.copied += n;
  }
};

}  // namespace
}  // namespace packspan::json::simd
