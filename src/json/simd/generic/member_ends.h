// The own members of one object, found in one pass over the whole object
// (fastMemberEnds, json/member_ends.h): where each member's colon lies and
// the comma or closing bracket after its value, with the object's grammar
// checked as the validating skip checks it. Where the block loop pays, the
// object is read 64 bytes at a time from its opening bracket on, with the
// first pass, the bracket walk and the grammar check of the validating
// skip; the colons and commas directly inside the object come from the
// walk's own level. A generic kernel: include inside an instruction set's
// translation unit only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "json/simd/generic/batch.h"
#include "json/simd/generic/block_loop.h"
#include "json/simd/generic/bracket_walk.h"
#include "json/simd/generic/first_pass.h"
#include "json/simd/generic/grammar.h"
#include "json/simd/generic/scalars.h"
#include "json/simd/generic/strings.h"
#include "json/simd/generic/text_source.h"
#include "json/simd/generic/validating_skip.h"

namespace packspan::json::simd {
namespace {

// Appends to `marks` the offset of each set bit of `bits`, a block whose
// first byte lies `from` bytes past the object's opening bracket.
inline void appendMarks(std::uint64_t bits, std::uint32_t from, std::vector<std::uint32_t>& marks) {
  if (bits == 0) return;
  std::size_t n = marks.size();
  marks.resize(n + static_cast<std::size_t>(__builtin_popcountll(bits)));
  std::uint32_t* const out = marks.data();
  for (; bits != 0; bits &= bits - 1) out[n++] = from + static_cast<std::uint32_t>(__builtin_ctzll(bits));
}

// The policy of forEachBlock over an object from its opening bracket on:
// batches of kMaxBatch blocks, each walked and checked as ValidatingBlocks
// checks them, then its own colons and commas (outside strings, directly
// inside the object, up to its end) added to the marks. The answer is the
// byte after the object, or nullptr.
template <class Isa>
class MemberEndBlocks {
 public:
  static constexpr std::size_t kMaxBatch = 16;

  struct Storage {
    Batch<kMaxBatch> batch;
    const char* at[kMaxBatch];
    std::vector<std::uint64_t> deepLevels;
  };

  MemberEndBlocks(const char* object, Storage& storage, std::vector<std::uint32_t>& marks)
      : batch_(storage.batch),
        at_(storage.at),
        brackets_{&storage.deepLevels, 0, 0, 0, 0},
        grammar_(TokenCode::OpenArray),
        object_(object),
        marks_(marks) {}

  template <class Source>
  [[gnu::always_inline]] bool take(const char* block, const char* bytes, const char* end, Source& source) {
    const auto read = reader_.read(block, bytes, end, batch_, n_, source);
    if (read == BlockReader<Isa>::kKept) at_[n_++] = block;
    malformed_ = read == BlockReader<Isa>::kMalformed;
    return n_ == kMaxBatch || malformed_;
  }

  [[gnu::always_inline]] bool settle(const char*& answer) {
    const std::size_t n = n_;
    std::size_t checked = n;
    int lastByte = BracketWalk::kGoOn;
    for (std::size_t k = 0; k < n; ++k) {
      lastByte = brackets_.template walk<true, TellsBrackets<typename Isa::Block>>(batch_, k, at_[k]);
      if (lastByte == BracketWalk::kReject) return reject(answer);
      if (lastByte != BracketWalk::kGoOn) {
        checked = k + 1;
        break;
      }
    }
    if constexpr (ChecksLanes<Isa, kMaxBatch>) {
      for (std::size_t k = 0; k < checked; k += Isa::kLanes) {
        const std::size_t count = checked - k < Isa::kLanes ? checked - k : Isa::kLanes;
        if (!Isa::checkLanes(batch_, k, count, grammar_)) return reject(answer);
      }
    } else {
      for (std::size_t k = 0; k < checked; ++k) {
        if (!grammar_.check(batch_, k)) return reject(answer);
      }
    }
    for (std::size_t k = 0; k < checked; ++k) {
      // Most blocks lie inside the members' values.
      if (batch_.ownLevel[k] == 0) continue;
      const std::uint64_t own = (batch_.colons[k] | batch_.commas[k]) & ~batch_.inString[k] & batch_.ownLevel[k];
      appendMarks(own & batch_.limit[k], static_cast<std::uint32_t>(at_[k] - object_), marks_);
    }
    if (lastByte != BracketWalk::kGoOn) {
      const char* const close = at_[checked - 1] + lastByte;
      marks_.push_back(static_cast<std::uint32_t>(close - object_));
      answer = close + 1;
      return true;
    }
    if (malformed_) return reject(answer);
    n_ = 0;
    return false;
  }

  static const char* unfinished(const char* /*end*/) { return nullptr; }

 private:
  static bool reject(const char*& answer) {
    answer = nullptr;
    return true;
  }

  Batch<kMaxBatch>& batch_;
  const char** at_;
  BlockReader<Isa> reader_;
  BracketWalk brackets_;
  Grammar grammar_;
  const char* object_;
  std::vector<std::uint32_t>& marks_;
  std::size_t n_ = 0;
  bool malformed_ = false;
};

// The same, member by member, where the block loop does not pay: each
// name read as a string, each value passed over by skipValue.
template <class Isa>
const char* memberEndsByTokens(const char* object, const char* end, std::vector<std::uint32_t>& marks) {
  const auto mark = [&](const char* at) { marks.push_back(static_cast<std::uint32_t>(at - object)); };
  const char* p = skipWhitespace(object + 1, end);
  if (p != end && *p == '}') {
    mark(p);
    return p + 1;
  }
  for (;;) {
    if (p == end || *p != '"') return nullptr;
    p = skipStringBody<Isa>(p + 1, end);
    if (p == nullptr) return nullptr;
    p = skipWhitespace(p, end);
    if (p == end || *p != ':') return nullptr;
    mark(p);
    p = skipValue<Isa>(skipWhitespace(p + 1, end), end);
    if (p == nullptr) return nullptr;
    p = skipWhitespace(p, end);
    if (p == end || (*p != ',' && *p != '}')) return nullptr;
    mark(p);
    if (*p == '}') return p + 1;
    p = skipWhitespace(p + 1, end);
  }
}

// fastMemberEnds.
template <class Isa>
const char* memberEnds(const char* p, const char* end, std::vector<std::uint32_t>& marks) {
  if (p == end || *p != '{') return nullptr;
  if constexpr (Isa::kBlocks) {
    typename MemberEndBlocks<Isa>::Storage storage;
    MemberEndBlocks<Isa> policy(p, storage, marks);
    InPlace text;
    return forEachBlock(p, end, policy, text);
  } else {
    return memberEndsByTokens<Isa>(p, end, marks);
  }
}

}  // namespace
}  // namespace packspan::json::simd
