// The validating skip (fastSkipValue, fastCopySkipContainer): the JSON
// grammar checked without keeping error details. A container's first
// bytes are read one token at a time, as most values that lookups and
// records pass over are small; past those, at the next value or member
// name, the rest is read 64 bytes at a time, in batches of up to 16 blocks
// and two passes over each batch: the first pass classifies the bytes and
// checks what can be checked token by token (first_pass.h), the second
// walks the brackets (bracket_walk.h) and checks the grammar (grammar.h).
// A generic kernel: include inside an instruction set's translation unit
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/kind_stack.h"
#include "json/simd/generic/batch.h"
#include "json/simd/generic/block_loop.h"
#include "json/simd/generic/bracket_walk.h"
#include "json/simd/generic/first_pass.h"
#include "json/simd/generic/grammar.h"
#include "json/simd/generic/scalars.h"
#include "json/simd/generic/strings.h"
#include "json/simd/generic/text_source.h"
#include "json/simd/kernels.h"

namespace packspan::json::simd {
namespace {

// Where the blocks take over: the containers open before the first byte
// (fewer than KindStack::kNearLevels, as KindStack::near() gives them, the
// innermost one's kind in `inObject`) and the token before it.
struct OpenContainers {
  std::size_t depth = 0;
  std::uint64_t kinds = 0;
  bool inObject = false;
  TokenCode before = TokenCode::OpenArray;  // as if the value were an array's element
};

// Whether the member name whose opening quote is at `quote` is `key` as
// written, or holds an escape, which only a decoding can compare. Reads
// nothing from `end` on. The rest of a name that is not the key is passed
// over by Isa::findStringSpecial, many bytes at a time.
template <class Isa>
inline bool memberCandidate(const char* quote, const char* end, std::string_view key) {
  const char* p = quote + 1;
  if (static_cast<std::size_t>(end - p) > key.size() && p[key.size()] == '"' &&
      std::memcmp(p, key.data(), key.size()) == 0) {
    return true;
  }
  for (;; ++p) {
    p = Isa::findStringSpecial(p, end);
    if (p == end || *p == '"') return false;
    if (*p == '\\') return true;
  }
}

// The policy of forEachBlock that checks the grammar: one batch of blocks
// at first, so that a value that ends soon costs little, then batches of
// kMaxBatch. With kFindsMember, the blocks are an object's members from
// the first one's name on (the object open before them), and the answer
// comes at the first name directly inside the object that may be the key
// (memberCandidate), or, when the object ends first, past its closing
// bracket (closed() then tells).
template <class Isa, bool kFindsMember = false>
class ValidatingBlocks {
 public:
  static constexpr std::size_t kMaxBatch = 16;

  // The policy's state is scalars and references, which can stay in
  // registers: the batch, the blocks' places and the deep levels of the
  // kind stack lie in the caller's frame.
  struct Storage {
    Batch<kMaxBatch> batch;
    const char* at[kMaxBatch];  // where the kept blocks lie
    std::vector<std::uint64_t> deepLevels;
  };

  ValidatingBlocks(const OpenContainers& open, Storage& storage, std::string_view key = {}, const char* end = nullptr)
      : batch_(storage.batch),
        at_(storage.at),
        brackets_{&storage.deepLevels, open.depth, open.kinds, open.inObject ? ~std::uint64_t{0} : 0,
                  open.depth == 1 ? ~std::uint64_t{0} : 0},
        grammar_(open.before),
        key_(key),
        end_(end) {}

  bool closed() const { return closed_; }

  // Up to `count_` blocks that do not lie inside one string, and up to one
  // that holds what no string may.
  template <class Source>
  [[gnu::always_inline]] bool take(const char* block, const char* bytes, const char* end, Source& source) {
    const auto read = reader_.read(block, bytes, end, batch_, n_, source);
    if (read == BlockReader<Isa>::kKept) at_[n_++] = block;
    malformed_ = read == BlockReader<Isa>::kMalformed;
    return n_ == count_ || malformed_;
  }

  // The second pass: the brackets of the batch walked in one loop, up to
  // the block where the value ends, then the grammar checked there.
  [[gnu::always_inline]] bool settle(const char*& answer) {
    const std::size_t n = n_;
    std::size_t checked = n;
    for (std::size_t k = 0; k < n; ++k) {
      lastByte_ = brackets_.template walk<kFindsMember, TellsBrackets<typename Isa::Block>>(batch_, k, at_[k]);
      if (lastByte_ == BracketWalk::kReject) return reject(answer);
      if (lastByte_ != BracketWalk::kGoOn) {
        checked = k + 1;
        break;
      }
    }
    if constexpr (kFindsMember) return settleMember(checked, answer);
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
    if (lastByte_ != BracketWalk::kGoOn) {
      answer = at_[checked - 1] + lastByte_ + 1;
      return true;
    }
    if (malformed_) return reject(answer);
    nextBatch();
    return false;
  }

  static const char* unfinished(const char* /*end*/) { return nullptr; }

 private:
  static bool reject(const char*& answer) {
    answer = nullptr;
    return true;
  }

  void nextBatch() {
    n_ = 0;
    count_ = kMaxBatch;
  }

  enum Look { kNone, kFound, kRejected };

  // Block k's names directly inside the object, `names`, and its flaws up
  // to its limit, `bad`: the first name that may be the key, unless a flaw
  // comes before it.
  Look look(std::size_t k, std::uint64_t names, std::uint64_t bad, const char*& answer) const {
    for (; names != 0; names &= names - 1) {
      const int i = __builtin_ctzll(names);
      if (!memberCandidate<Isa>(at_[k] + i, end_, key_)) continue;
      if ((bad & ((std::uint64_t{1} << i) - 1)) != 0) return kRejected;
      answer = at_[k] + i;
      return kFound;
    }
    return bad != 0 ? kRejected : kNone;
  }

  // settle's grammar check with kFindsMember, so that it stops at the
  // first candidate name: nothing after that name's opening quote counts.
  bool settleMember(std::size_t checked, const char*& answer) {
    if constexpr (ChecksLanes<Isa, kMaxBatch>) {
      alignas(64) std::uint64_t bad[Isa::kLanes], names[Isa::kLanes];
      for (std::size_t k = 0; k < checked; k += Isa::kLanes) {
        const std::size_t count = checked - k < Isa::kLanes ? checked - k : Isa::kLanes;
        if (!Isa::flawsLanes(batch_, k, count, grammar_, bad, names)) continue;
        for (std::size_t j = 0; j < count; ++j) {
          const Look found = look(k + j, names[j], bad[j], answer);
          if (found == kRejected) return reject(answer);
          if (found == kFound) return true;
        }
      }
    } else {
      for (std::size_t k = 0; k < checked; ++k) {
        std::uint64_t names = 0;
        const std::uint64_t bad = grammar_.flaws(batch_, k, names) & batch_.limit[k];
        const Look found = look(k, names & batch_.ownLevel[k] & batch_.limit[k], bad, answer);
        if (found == kRejected) return reject(answer);
        if (found == kFound) return true;
      }
    }
    if (lastByte_ != BracketWalk::kGoOn) {
      closed_ = true;
      answer = at_[checked - 1] + lastByte_ + 1;
      return true;
    }
    if (malformed_) return reject(answer);
    nextBatch();
    return false;
  }

  Batch<kMaxBatch>& batch_;
  const char** at_;
  BlockReader<Isa> reader_;
  BracketWalk brackets_;
  Grammar grammar_;
  std::size_t n_ = 0;                  // the blocks kept in the batch
  int lastByte_ = BracketWalk::kGoOn;  // where the value ends in the batch's last block, or kReject
  bool malformed_ = false;             // the last block read holds what no string may
  std::size_t count_ = 1;              // the blocks that make the batch
  std::string_view key_;               // kFindsMember: the name looked for
  const char* end_;                    // kFindsMember: the end of the text
  bool closed_ = false;                // kFindsMember: the object ended before any candidate
};

// The rest of a container from `p`, the first byte of a token, with the
// containers `open` open before it (with none, the container whose opening
// bracket is at `p`).
template <class Isa, class Source>
const char* skipContainerBlocks(const char* p, const char* end, const OpenContainers& open, Source& source) {
  typename ValidatingBlocks<Isa>::Storage storage;
  ValidatingBlocks<Isa> policy(open, storage);
  return forEachBlock(p, end, policy, source);
}

// For skipContainer: read the whole value token by token.
struct TokensOnly {};

// The container whose opening bracket is at `p` (p < end). The first bytes
// are read one token at a time; past kTokenBytes, at the next value or
// member name, `blocks(p, end, open)` takes over, unless `blocks` is
// TokensOnly.
template <class Isa, class Blocks>
inline const char* skipContainer(const char* p, const char* end, Blocks blocks) {
  constexpr std::size_t kTokenBytes = 256;
  constexpr bool kHandsOver = !std::is_same_v<Blocks, TokensOnly>;
  const char* const handOver = kHandsOver && static_cast<std::size_t>(end - p) > kTokenBytes ? p + kTokenBytes : end;
  std::vector<std::uint64_t> deepLevels;
  KindStack nesting(deepLevels);
  TokenCode before = TokenCode::OpenArray;  // the token before a value or name
  for (;;) {
    // At the first byte of a value.
    if (p >= handOver && p != end && nesting.depth() < KindStack::kNearLevels) break;
    if (p == end) return nullptr;
    switch (*p) {
      case '"': p = skipStringBody<Isa>(p + 1, end); break;
      case '{':
      case '[': {
        const bool object = *p == '{';
        p = skipWhitespace(p + 1, end);
        if (p == end) return nullptr;
        if (*p == (object ? '}' : ']')) {
          ++p;
          break;
        }
        nesting.push(object);
        if (object) {
          before = TokenCode::OpenObject;
          goto member_name;
        }
        before = TokenCode::OpenArray;
        continue;
      }
      default: p = skipScalarValue(p, end); break;
    }
    if (p == nullptr) return nullptr;

    // A value has ended: close the containers that end here.
    for (;;) {
      if (nesting.empty()) return p;
      p = skipWhitespace(p, end);
      if (p == end) return nullptr;
      if (*p == ',') {
        p = skipWhitespace(p + 1, end);
        break;
      }
      if (*p != (nesting.topIsObject() ? '}' : ']')) return nullptr;
      ++p;
      nesting.pop();
    }
    if (!nesting.topIsObject()) {
      if (p == end || *p == ']') return nullptr;  // `[1,]`
      before = TokenCode::ArrayComma;
      continue;
    }
    before = TokenCode::ObjectComma;
  member_name:
    if (p >= handOver && p != end && nesting.depth() < KindStack::kNearLevels) break;
    if (p == end || *p != '"') return nullptr;
    p = skipStringBody<Isa>(p + 1, end);
    if (p == nullptr) return nullptr;
    p = skipWhitespace(p, end);
    if (p == end || *p != ':') return nullptr;
    p = skipWhitespace(p + 1, end);
    before = TokenCode::Colon;
  }
  if constexpr (kHandsOver) {
    return blocks(p, end, OpenContainers{nesting.depth(), nesting.near(), nesting.topIsObject(), before});
  } else {
    return nullptr;  // not reached: without blocks the loop never breaks
  }
}

// fastSkipValue. `Isa::kBlocks` says whether the block loop pays: where the
// bits are found byte by byte, it costs more than it saves, and the token
// loop reads the whole value.
template <class Isa>
const char* skipValue(const char* p, const char* end) {
  if (p == end) return nullptr;
  switch (*p) {
    case '{':
    case '[':
      if constexpr (Isa::kBlocks) {
        return skipContainer<Isa>(p, end, [](const char* from, const char* to, const OpenContainers& open) {
          InPlace text;
          return skipContainerBlocks<Isa>(from, to, open, text);
        });
      } else {
        return skipContainer<Isa>(p, end, TokensOnly{});
      }
    case '"': return skipStringBody<Isa>(p + 1, end);
    default: return skipScalarValue(p, end);
  }
}

// fastFindMember: the blocks from the first member's name on, with the
// object open before it.
template <class Isa>
const char* findMember(const char* p, const char* end, std::string_view key, MemberSearch& search) {
  // Where a name should stand, anything else is for the member loop to
  // report (after a comma, even `}`).
  search = MemberSearch{false, p, nullptr};
  if (p == end || *p != '"') return nullptr;
  typename ValidatingBlocks<Isa, true>::Storage storage;
  const OpenContainers open{1, std::uint64_t{1} << 1, true, TokenCode::OpenObject};  // the object, at level 0
  ValidatingBlocks<Isa, true> policy(open, storage, key, end);
  InPlaceCheckingUtf8<Isa> text;
  const char* const answer = forEachBlock(p, end, policy, text);
  if (answer == nullptr) return nullptr;
  search.closed = policy.closed();
  // The runs checked lie before the one pending, or before the first block
  // past the answer; those past the answer do not count.
  search.utf8Checked = text.pending != nullptr && text.pending < answer ? text.pending : answer;
  if (text.bad != nullptr && text.bad < search.utf8Checked) search.badUtf8 = text.bad;
  return answer;
}

// The offset of the first 64-byte block of the `size` bytes at `p` that
// holds a byte from 0x80 on, or `size` when none does.
inline std::size_t firstHighBlock(const char* p, std::size_t size) {
  std::size_t i = 0;
  for (std::uint64_t word; i + 8 <= size; i += 8) {
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  for (; i < size; ++i) {
    if (static_cast<unsigned char>(p[i]) >= 0x80) return i & ~std::size_t{63};
  }
  return size;
}

// fastCopySkipContainer.
template <class Isa>
const char* copySkipContainer(const char* from, char* to, std::size_t size, std::size_t copied, std::size_t ahead,
                              std::size_t* ascii) {
  if constexpr (Isa::kBlocks) {
    CopyState state{from, to, to + copied, to + size, ahead, nullptr};
    CopyAhead source{state};
    const char* after = skipContainerBlocks<Isa>(state.to, state.end, OpenContainers{}, source);
    source.finish();
    if (ascii != nullptr) *ascii = state.high == nullptr ? size : static_cast<std::size_t>(state.high - to);
    return after;
  } else {
    // The token loop reads whole values here: the copy comes first.
    (void)ahead;
    std::memcpy(to + copied, from + copied, size - copied);
    if (ascii != nullptr) *ascii = firstHighBlock(to, size);
    return skipValue<Isa>(to, to + size);
  }
}

}  // namespace
}  // namespace packspan::json::simd
